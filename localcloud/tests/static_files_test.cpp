#include "app/options.hpp"
#include "app/static_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace lc;
namespace fs = std::filesystem;

namespace {
struct Folder {
  fs::path root = fs::temp_directory_path() / ("lc-static-" + std::to_string(::getpid()));
  Folder() {
    fs::create_directories(root / "rooms");
    fs::create_directories(root / "assets");
    write("index.html", "home");
    write("404.html", "missing");
    write("rooms/index.html", "rooms");
    write("about.html", "about");
    write("assets/app.js", "js");
    std::ofstream(root.parent_path() / "lc-secret.txt") << "secret";
  }
  ~Folder() {
    fs::remove_all(root);
    fs::remove(root.parent_path() / "lc-secret.txt");
  }
  void write(const std::string& rel, const std::string& text) { std::ofstream(root / rel) << text; }
};

http::Response get(const app::StaticFiles& files, const std::string& path) {
  http::Request r;
  r.method = "GET";
  r.path = path;
  return *files.handle(r);
}
}  // namespace

TEST(StaticFiles, ResolvesRoutesAndFallsBackTo404Page) {
  Folder f;
  app::StaticFiles files(f.root);
  const struct {
    const char* path;
    int status;
    const char* body;
  } cases[] = {
      {"/", 200, "home"},
      {"/rooms/", 200, "rooms"},
      {"/rooms", 200, "rooms"},
      {"/about", 200, "about"},
      {"/assets/app.js", 200, "js"},
      {"/nothing", 404, "missing"},
      {"/../lc-secret.txt", 404, "missing"},
      {"/%2e%2e/lc-secret.txt", 404, "missing"},
      {"/assets/..%2F..%2Flc-secret.txt", 404, "missing"},
      {"/%00", 404, "missing"},
  };
  for (const auto& c : cases) {
    auto res = get(files, c.path);
    EXPECT_EQ(res.status, c.status) << c.path;
    EXPECT_EQ(res.body, c.body) << c.path;
  }
  EXPECT_EQ(app::content_type_for("x/app.js"), "text/javascript; charset=utf-8");
}

TEST(Options, ParsesAndExplainsMistakes) {
  auto ok = app::parse_options({"--port", "0", "--memory", "--static", "ui/dist"});
  EXPECT_EQ(ok.error, "");
  EXPECT_EQ(ok.options.port, 0);
  EXPECT_EQ(ok.options.host, "127.0.0.1");
  const std::vector<std::vector<std::string>> bad = {
      {}, {"--memory", "--data", "x"}, {"--port", "70000", "--memory"}, {"--port"}, {"--bogus"}, {"--project", "a b", "--memory"}};
  for (const auto& args : bad) EXPECT_NE(app::parse_options(args).error, "");
  EXPECT_TRUE(app::parse_options({"--help"}).options.help);
}
