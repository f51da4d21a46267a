// The real local cloud as the host's child: asked to stop the host's way
// (SIGTERM on Linux; on Windows the end of its standard input, which it
// watches with --stop-on-stdin-eof), it ends by itself well before the
// host's 2 s grace runs out, and what it saved is there after a restart.
#include "cloud/local_cloud.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "shared/path_text.hpp"
#include "support/platform.hpp"
#include "support/program.hpp"

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// The host's grace before it ends the child hard.
constexpr auto kHostGrace = 2s;
// Start-up under sanitizers or Wine on a busy machine.
constexpr auto kStartDeadline = 60s;
const std::string kDocuments = "projects/demo-mossbright/databases/(default)/documents";

// POSTs `body` to the server on `port`; the whole response, or what came.
std::string post(int port, const std::string& path, const std::string& body) {
  asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)), ec);
  if (ec) return "cannot connect: " + ec.message();
  const std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body;
  asio::write(socket, asio::buffer(request), ec);
  std::string answer;
  std::array<char, 4096> chunk{};
  while (!ec) answer.append(chunk.data(), socket.read_some(asio::buffer(chunk), ec));
  return answer;
}

// The port of the server's start-up line, reading its lines until then.
std::optional<int> wait_listening(mb::test::Program& server, std::vector<std::string>& said) {
  const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto line = server.next_line(std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()));
    if (!line) return std::nullopt;
    said.push_back(*line);
    if (const auto port = mb::cloud::announced_port(*line)) return port;
  }
  return std::nullopt;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

bool said(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class LocalCloudServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("mb-real-cloud-" + std::to_string(mb::test::current_process_id()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The server on a free port with the host's way of stopping it, and open
  // access so the test can write without signing in.
  mb::test::Program server() {
    return mb::test::Program(MB_LOCALCLOUD, {"--port", "0", "--data", mb::utf8_from_path(data_dir()),
                                             "--open-access", "--stop-on-stdin-eof"});
  }
  // Inside a folder named as a student's profile may be: not ASCII, and not
  // in any one legacy code page.
  fs::path data_dir() const { return dir_ / mb::path_from_utf8("Jos\u00e9 \u6570\u636e") / "data"; }

  fs::path dir_;
};

TEST_F(LocalCloudServerTest, StopsByItselfWhenAskedAndKeepsWhatItSaved) {
  {
    auto first = server();
    std::vector<std::string> lines;
    const auto port = wait_listening(first, lines);
    ASSERT_TRUE(port) << joined(lines);
    const std::string saved = post(*port, "/v1/" + kDocuments + ":commit",
                                   R"({"writes":[{"update":{"name":")" + kDocuments +
                                       R"(/notes/kept","fields":{"text":{"stringValue":"still here"}}}}]})");
    ASSERT_TRUE(saved.starts_with("HTTP/1.1 200")) << saved;

    // The host's stop: it ends by itself, or is ended hard after the grace
    // and never says it stopped.
    first.stop(kHostGrace);
    const auto rest = first.lines_until_end(kStartDeadline);
    lines.insert(lines.end(), rest.begin(), rest.end());
    EXPECT_TRUE(said(lines, "localcloud stopped")) << joined(lines);
  }
  auto second = server();
  std::vector<std::string> lines;
  const auto port = wait_listening(second, lines);
  ASSERT_TRUE(port) << joined(lines);
  const std::string read =
      post(*port, "/v1/" + kDocuments + ":batchGet", R"({"documents":[")" + kDocuments + R"(/notes/kept"]})");
  EXPECT_TRUE(read.starts_with("HTTP/1.1 200")) << read;
  EXPECT_NE(read.find("\"found\""), std::string::npos) << read;
  EXPECT_NE(read.find("still here"), std::string::npos) << read;
}

TEST_F(LocalCloudServerTest, TheHostsStopEndsItBeforeTheGraceRunsOut) {
  std::mutex mutex;
  std::vector<std::string> lines;
  auto cloud = mb::cloud::LocalCloud::start({.executable = MB_LOCALCLOUD,
                                             .data_dir = data_dir(),
                                             .allowed_origins = {"mossbright://app"},
                                             .log =
                                                 [&](std::string_view line) {
                                                   std::lock_guard lock(mutex);
                                                   lines.emplace_back(line);
                                                 }},
                                            kStartDeadline);
  ASSERT_TRUE(cloud.ok()) << cloud.error();
  const auto pid = cloud.value().process_id();
  cloud.value().stop();  // the host's own grace
  EXPECT_FALSE(mb::test::process_exists(pid));
  std::lock_guard lock(mutex);
  EXPECT_TRUE(said(lines, "localcloud stopped")) << joined(lines);
}

}  // namespace
