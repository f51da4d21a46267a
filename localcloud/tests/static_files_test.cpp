/*
 * Requests to a StaticFiles object are answered from a real directory that each test builds on
 * disk, and the tests check status, headers and decoded body. Folder owns that directory and must
 * outlive the requests; get and get_with turn a path into a GET request, and gunzip and unbrotli
 * undo the encoding so that bodies can be compared with the original text. The last two tests need
 * no directory: they check which asset names count as hashed and how the command line is parsed.
 */
#include "common/files.hpp"
#include "app/options.hpp"
#include "app/static_files.hpp"

#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

using namespace lc;
namespace fs = std::filesystem;

namespace {
// The process id in the name keeps test programs running at the same time apart. Within one
// process the path is the same for each Folder, so only one may exist at a time. Each page holds a
// different word, so a body shows which file was served.
struct Folder {
  fs::path root = fs::temp_directory_path() / ("lc-static-" + std::to_string(lc::files::process_id()));
  Folder() {
    fs::create_directories(root / "rooms");
    fs::create_directories(root / "assets");
    write("index.html", "home");
    write("404.html", "missing");
    write("rooms/index.html", "rooms");
    write("about.html", "about");
    write("assets/app.js", "js");
    // Written beside the root, not in it: a path that climbs out of the root would return "secret"
    // instead of the 404 page.
    std::ofstream(root.parent_path() / "lc-secret.txt") << "secret";
  }
  ~Folder() {
    fs::remove_all(root);
    fs::remove(root.parent_path() / "lc-secret.txt");
  }
  // The stream is a temporary, so the file is closed by the end of the statement and a request
  // made next sees the full text. An existing file is replaced; the parent directory must exist
  // already.
  void write(const std::string& rel, const std::string& text) { std::ofstream(root / rel, std::ios::binary) << text; }
};

// The result of handle is dereferenced unchecked, so use this only for requests that get a
// response. Unknown paths qualify, as they give the 404 page.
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
  // "/rooms" and "/rooms/" both lead to rooms/index.html, and "/about" finds about.html. The
  // climbing paths are tried plain and percent-encoded: %2e is a dot and %2F a slash, so
  // "/assets/..%2F..%2Flc-secret.txt" would leave the root after decoding. %00 decodes to a NUL
  // byte, which could cut a file name short.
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

namespace {

http::Response get_with(const app::StaticFiles& files, const std::string& path, const http::Headers& headers) {
  http::Request r;
  r.method = "GET";
  r.path = path;
  r.headers = headers;
  return *files.handle(r);
}

// Names are compared with exact case and the first match wins. A missing header gives "", which is
// how the tables below express "not sent".
std::string header_of(const http::Response& r, const std::string& name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return "";
}

std::string gunzip(const std::string& data) {
  z_stream z{};
  // 15 selects the largest window and the added 16 makes zlib accept only a gzip wrapper, so a
  // body in zlib or raw deflate form fails.
  if (inflateInit2(&z, 15 + 16) != Z_OK) return "(bad)";
  // Everything is inflated in one call, so 1 MiB is the limit: longer output never reaches
  // Z_STREAM_END and gives "(bad)". The longest text here, script_text() twice over, is about 120
  // KB.
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : "(bad)";
}

std::string unbrotli(const std::string& data) {
  std::string out(1 << 20, '\0');
  // Goes in as the capacity of the buffer and comes back as the decoded length.
  size_t size = out.size();
  if (BrotliDecoderDecompress(data.size(), reinterpret_cast<const uint8_t*>(data.data()), &size,
                              reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS)
    return "(bad)";
  out.resize(size);
  return out;
}

// Gives 61,301 bytes of repetitive text, the same on each call, which compresses far below the
// quarter of its size that the test demands.
std::string script_text() {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "export const value" + std::to_string(i) + " = " + std::to_string(i * 7) + ";\n";
  return text;
}

}  // namespace

TEST(StaticFiles, CompressesCachesAndRevalidates) {
  Folder f;
  const std::string script = script_text();
  const std::string page = "<!doctype html><title>About</title>" + std::string(4000, ' ') + "<p>about</p>";
  f.write("assets/index-BZrwI84W.js", script);
  f.write("assets/plain.js", script);
  f.write("about.html", page);
  // A run of one letter would compress very well, so a plain reply shows that the kind of file
  // decides, not the possible saving.
  f.write("logo.png", std::string(3000, 'p'));
  app::StaticFiles files(f.root);
  // Fetched without Accept-Encoding, yet it must also match in the row that accepts gzip: the
  // validator belongs to the file's content, not to one encoding of it.
  const std::string etag = header_of(get(files, "/about"), "ETag");
  ASSERT_EQ(etag.size(), 34u) << etag;  // a quoted 32-digit hex digest

  // 365 days of 86,400 seconds. Expected only for the hashed name; plain.js has the same content
  // but must be revalidated.
  const std::string kYear = "public, max-age=31536000, immutable";
  // br wins over gzip when both are accepted, q=0 rules a coding out, "*" admits br, and names
  // ignore case. If-None-Match may be weak (W/), a list, or "*", which matches only a file that
  // exists: "/nothing" stays 404. An empty string in either request column means the header is not
  // sent.
  const struct {
    const char* path;
    std::string accept_encoding;
    std::string if_none_match;
    int status;
    const char* encoding;  // Content-Encoding, "" for none
    std::string cache_control;
    const std::string* body;  // after decoding; null: no body (304) or not checked
  } cases[] = {
      {"/assets/index-BZrwI84W.js", "gzip, deflate, br", "", 200, "br", kYear, &script},
      {"/assets/index-BZrwI84W.js", "gzip, deflate", "", 200, "gzip", kYear, &script},
      {"/assets/index-BZrwI84W.js", "", "", 200, "", kYear, &script},
      {"/assets/index-BZrwI84W.js", "br;q=0, gzip;q=0.5", "", 200, "gzip", kYear, &script},
      {"/assets/index-BZrwI84W.js", "*", "", 200, "br", kYear, &script},
      {"/assets/index-BZrwI84W.js", "gzip;q=0, identity", "", 200, "", kYear, &script},
      {"/assets/index-BZrwI84W.js", "BR", "", 200, "br", kYear, &script},
      {"/assets/plain.js", "gzip", "", 200, "gzip", "no-cache", &script},
      {"/about", "gzip, br", "", 200, "br", "no-cache", &page},
      {"/about", "gzip", etag, 304, "", "no-cache", nullptr},
      {"/about", "", "W/" + etag, 304, "", "no-cache", nullptr},
      {"/about", "", "\"other\", " + etag, 304, "", "no-cache", nullptr},
      {"/about", "", "\"other\"", 200, "", "no-cache", &page},
      {"/about", "", "*", 304, "", "no-cache", nullptr},
      {"/nothing", "", "*", 404, "", "no-cache", nullptr},
      {"/logo.png", "gzip, br", "", 200, "", "no-cache", nullptr},
  };
  for (const auto& c : cases) {
    http::Headers headers;
    if (!c.accept_encoding.empty()) headers.emplace_back("Accept-Encoding", c.accept_encoding);
    if (!c.if_none_match.empty()) headers.emplace_back("If-None-Match", c.if_none_match);
    const auto res = get_with(files, c.path, headers);
    const std::string where = std::string(c.path) + " [" + c.accept_encoding + "] [" + c.if_none_match + "]";
    EXPECT_EQ(res.status, c.status) << where;
    const std::string encoding = header_of(res, "Content-Encoding");
    EXPECT_EQ(encoding, c.encoding) << where;
    EXPECT_EQ(header_of(res, "Cache-Control"), c.cache_control) << where;
    const bool text = std::string(c.path) != "/logo.png" && c.status != 404;
    // Vary is expected even on replies sent unencoded and on a 304, since another Accept-Encoding
    // could have changed the answer for that path.
    EXPECT_EQ(header_of(res, "Vary"), text ? "Accept-Encoding" : "") << where;
    if (c.status == 304) {
      EXPECT_TRUE(res.body.empty()) << where;
    }
    if (c.body) {
      // Decoded by the header actually received, so a label that does not fit the bytes shows up
      // as "(bad)" or as a wrong body.
      const std::string decoded = encoding == "br" ? unbrotli(res.body) : encoding == "gzip" ? gunzip(res.body) : res.body;
      EXPECT_EQ(decoded, *c.body) << where;
      if (!encoding.empty()) {
        EXPECT_LT(res.body.size(), c.body->size() / 4) << where;
      }
    }
  }

  // A changed file is read again and gets a new validator.
  f.write("about.html", page + "<p>more</p>");
  // The same object has already served the old page, so a stale cache entry would match this
  // validator and answer 304.
  const auto changed = get_with(files, "/about", {{"If-None-Match", etag}});
  EXPECT_EQ(changed.status, 200);
  EXPECT_NE(header_of(changed, "ETag"), etag);
}

TEST(StaticFiles, KeepsItsMemoryWithinTheBudget) {
  Folder f;
  const std::string script = script_text();
  for (int i = 0; i < 6; ++i) f.write("assets/part" + std::to_string(i) + ".js", script);
  f.write("assets/huge.js", script + script);
  app::StaticLimits limits;
  // The part files are exactly this long, so a file at the limit still counts as small enough;
  // huge.js is twice as long. The total has room for two scripts while six are requested, so they
  // cannot all stay cached uncompressed.
  limits.max_cached_file = script.size();
  limits.max_cached_total = script.size() * 2;
  app::StaticFiles files(f.root, limits);
  // The second round asks again for files that may have been dropped meanwhile; their content must
  // still be right.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 6; ++i) {
      const auto res = get_with(files, "/assets/part" + std::to_string(i) + ".js", {{"Accept-Encoding", "gzip"}});
      EXPECT_EQ(gunzip(res.body), script);
      EXPECT_LE(files.cached_bytes(), limits.max_cached_total);
    }
    // Too large to keep: served as it is from the disk.
    const auto huge = get_with(files, "/assets/huge.js", {{"Accept-Encoding", "gzip"}});
    EXPECT_EQ(huge.body, script + script);
    EXPECT_EQ(header_of(huge, "Content-Encoding"), "");
    EXPECT_LE(files.cached_bytes(), limits.max_cached_total);
  }
  // Without this, a cache that kept nothing would pass.
  EXPECT_GT(files.cached_bytes(), 0u);
}

TEST(StaticFiles, RecognisesHashedBuildAssets) {
  // A hash is eight letters, digits, "-" or "_" after a dash. It may contain dashes itself, as in
  // "BwHvOfg-" and "8hxQh-Vz", so splitting at the last dash would miss both. The file must lie
  // directly in assets/ and have a name before the dash.
  const struct {
    const char* path;
    bool hashed;
  } cases[] = {
      {"assets/index-BZrwI84W.js", true},  {"assets/core-BwHvOfg-.js", true},  {"assets/window-8hxQh-Vz.js", true},
      {"assets/index-BZrwI84W.css", true}, {"assets/app.js", false},           {"assets/velmo-kit.js", false},
      {"index-BZrwI84W.js", false},        {"x/assets/index-BZrwI84W.js", false}, {"assets/sub/index-BZrwI84W.js", false},
      {"assets/-BZrwI84W.js", false},      {"assets/index-BZr.I84W.js", false},
  };
  for (const auto& c : cases) EXPECT_EQ(app::is_hashed_asset(c.path), c.hashed) << c.path;
}

TEST(Options, ParsesAndExplainsMistakes) {
  auto ok = app::parse_options({"--port", "0", "--memory", "--static", "ui/dist"});
  EXPECT_EQ(ok.error, "");
  EXPECT_EQ(ok.options.port, 0);
  EXPECT_EQ(ok.options.host, "127.0.0.1");
  // Among these are both kinds of storage at once, a port above 65535 and a space in the project
  // id.
  const std::vector<std::vector<std::string>> bad = {
      {}, {"--memory", "--data", "x"}, {"--port", "70000", "--memory"}, {"--port"}, {"--bogus"}, {"--project", "a b", "--memory"}};
  for (const auto& args : bad) EXPECT_NE(app::parse_options(args).error, "");
  EXPECT_TRUE(app::parse_options({"--help"}).options.help);
}
