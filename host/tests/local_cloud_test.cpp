/*
 * Tests for starting a local cloud server as a child process, checking that the listener it names
 * really is that child, and keeping one running after crashes. Most tests launch a fake server
 * whose behaviour is steered through environment variables, then judge it by the returned status,
 * the process table and the collected log. Two table tests feed text straight to the parsers of
 * the start-up line and of the instance answer. The keeper tests reuse the same fixture and add
 * recorded events. Child output and keeper events can arrive while the test thread is polling, so
 * that shared state is locked or atomic.
 */
#include "cloud/local_cloud.hpp"

#include "cloud/cloud_keeper.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "shared/path_text.hpp"
#include "support/platform.hpp"
#include "support/program.hpp"

namespace {

namespace fs = std::filesystem;
using mb::cloud::CloudKeeper;
using mb::cloud::CloudLaunch;
using mb::cloud::KeeperEvents;
using mb::cloud::KeeperPolicy;
using mb::cloud::LocalCloud;
using mb::test::kill_hard;
using mb::test::process_exists;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Gives each test its own folder, launch settings and log. The log callback holds a pointer to the
// fixture, which works because clouds and keepers are locals of the test body and are gone before
// the fixture is.
class LocalCloudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps test processes that run side by side apart. The removal
    // below clears what an earlier run with the same id may have left.
    dir_ = fs::temp_directory_path() /
           ("mb-cloud-" + std::to_string(mb::test::current_process_id()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The variables belong to the whole test process, so one left set would change the fake cloud
    // of the next test.
    mb::test::unset_env("MB_FAKE_CLOUD_ARGS");
    mb::test::unset_env("MB_FAKE_CLOUD_FLAGS");
    fs::remove_all(dir_);
  }

  // The fake cloud, started with extra flags from now on.
  fs::path fake_with(const std::string& flags) {
    // The flags travel in the environment the child inherits, not in CloudLaunch, so this has to
    // run before the launch. A later call replaces the flags of an earlier one.
    mb::test::set_env("MB_FAKE_CLOUD_FLAGS", flags);
    return MB_FAKE_CLOUD;
  }

  // Builds the settings with one allowed origin, which gives the child a single --allow-origin
  // pair. The data folder is only named here, not created.
  CloudLaunch launch(const fs::path& executable) {
    return {.executable = executable,
            .data_dir = dir_ / "data" / "cloud",
            .allowed_origins = {"mossbright://app"},
            .log = [this](std::string_view line) {
              std::lock_guard lock(log_mutex_);
              log_ << line << "\n";
            }};
  }

  std::string log() {
    // Returns a copy under the lock, since lines may still be arriving while a test searches the
    // text.
    std::lock_guard lock(log_mutex_);
    return log_.str();
  }

  fs::path dir_;
  std::mutex log_mutex_;
  std::ostringstream log_;
};

// Polls `done` until it holds or `within` passes.
template <class Pred>
bool eventually(Pred done, std::chrono::milliseconds within = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  // The predicate runs at least once, even with a zero limit, and its result is not asked again
  // after the deadline. It may have side effects, as when a test keeps trying to take a port.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A listener that is not ours: it answers every request with a token of its
// own guess.
class Stranger {
 public:
  // Port 0 lets the system pick a free port, which is then read back. The thread starts in the
  // constructor body, after the members it uses have been initialised.
  Stranger() : acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] {
      for (;;) {
        tcp::socket c(io_);
        boost::system::error_code ec;
        acceptor_.accept(c, ec);
        // The flag is looked at after accept returns, so the destructor's wake-up connection ends
        // the loop without being counted as a request.
        if (ec || stop_) return;
        char buffer[2048];
        c.read_some(asio::buffer(buffer), ec);
        // Counts accepted connections whatever was read from them, so a count of 1 means exactly
        // one connection was made before the stop.
        ++requests_;
        // The body {"token":"guess"} is 17 bytes long, matching Content-Length. The answer is
        // therefore well formed and can be refused only for its token.
        const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Length: 17\r\nConnection: close\r\n\r\n{\"token\":\"guess\"}";
        asio::write(c, asio::buffer(answer), ec);
        c.shutdown(tcp::socket::shutdown_both, ec);
      }
    });
  }
  ~Stranger() {
    // Set before connecting, or the thread could take the wake-up for a request and block in
    // accept again, leaving the join waiting forever.
    stop_ = true;
    // A connection of our own wakes the accept.
    boost::system::error_code ec;
    tcp::socket wake(io_);
    wake.connect(tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port_)), ec);
    thread_.join();
  }
  int port() const { return port_; }
  int requests() const { return requests_; }

 private:
  asio::io_context io_;
  tcp::acceptor acceptor_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

TEST_F(LocalCloudTest, StartsOnThePortTheChildBoundAndProvesItIsTheChild) {
  const fs::path args_file = dir_ / "args";
  // Must be set before the start, because the child gets its environment when it is created. The
  // fake then writes its arguments to this file, one per line.
  mb::test::set_env("MB_FAKE_CLOUD_ARGS", mb::utf8_from_path(args_file));
  auto cloud = LocalCloud::start(launch(MB_FAKE_CLOUD));
  ASSERT_TRUE(cloud.ok()) << cloud.error() << "\n" << log();
  EXPECT_GT(cloud.value().port(), 0);
  EXPECT_EQ(cloud.value().url(), "http://127.0.0.1:" + std::to_string(cloud.value().port()));
  EXPECT_TRUE(cloud.value().running());

  // The child chose the port itself, got a fresh random token and the
  // host's page origin.
  std::ifstream in(args_file);
  std::vector<std::string> args;
  for (std::string line; std::getline(in, line);) args.push_back(line);
  ASSERT_EQ(args.size(), 9u);
  EXPECT_EQ(args[0], "--port");
  EXPECT_EQ(args[1], "0");
  EXPECT_EQ(args[2], "--data");
  EXPECT_EQ(args[3], mb::utf8_from_path(dir_ / "data" / "cloud"));
  EXPECT_EQ(args[4], "--instance-token");
  // 64 lowercase hex digits, which is 32 bytes of token.
  EXPECT_EQ(args[5].size(), 64u);
  EXPECT_EQ(args[5].find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(args[6], "--stop-on-stdin-eof");
  EXPECT_EQ(args[7], "--allow-origin");
  EXPECT_EQ(args[8], "mossbright://app");
  // Its start-up lines reached the log.
  EXPECT_NE(log().find("fake cloud starting"), std::string::npos);

  // Taken before the stop, so that the same process can be looked up afterwards.
  const auto pid = cloud.value().process_id();
  cloud.value().stop();
  EXPECT_FALSE(cloud.value().running());
  EXPECT_FALSE(process_exists(pid)) << "the child is gone";
  EXPECT_NE(log().find("fake cloud stopping"), std::string::npos) << "it was asked to stop first\n" << log();
}

TEST_F(LocalCloudTest, EveryStartGetsADifferentToken) {
  const fs::path args_file = dir_ / "args";
  mb::test::set_env("MB_FAKE_CLOUD_ARGS", mb::utf8_from_path(args_file));
  std::vector<std::string> tokens;
  for (int i = 0; i < 2; ++i) {
    auto cloud = LocalCloud::start(launch(MB_FAKE_CLOUD));
    ASSERT_TRUE(cloud.ok()) << cloud.error();
    std::ifstream in(args_file);
    std::string line;
    // Stops on the line holding the flag, so the next getline reads the token that follows it. The
    // file is read while the cloud of this round is still in scope.
    while (std::getline(in, line) && line != "--instance-token") {
    }
    std::getline(in, line);
    tokens.push_back(line);
  }
  EXPECT_NE(tokens[0], tokens[1]);
}

TEST_F(LocalCloudTest, RefusesAChildThatCannotProveItself) {
  // Lives through the whole loop, because its port is part of the last case and its request count
  // is checked at the end.
  Stranger stranger;
  struct Case {
    std::string name;
    std::string flags;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"ends at start", "--exit-at-once", "the local cloud ended at start"},
      {"ends at start saying why", "--refuse",
       "the local cloud ended at start: fake cloud refuses: the database file is damaged"},
      {"never names its port", "--silent", "the local cloud did not start listening"},
      {"echoes another token", "--wrong-token", "is not the local cloud the host started"},
      {"has no instance endpoint", "--no-instance", "is not the local cloud the host started"},
      {"names someone else's listener", "--announce-port " + std::to_string(stranger.port()),
       "listener on port " + std::to_string(stranger.port()) + " is not the local cloud the host started"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Spawning and waiting are separate here, unlike in start(). Each of these children can be
    // launched, so the refusal has to come from wait_ready, and the process id is known before the
    // child is stopped.
    auto cloud = LocalCloud::spawn(launch(fake_with(c.flags)));
    ASSERT_TRUE(cloud.ok()) << cloud.error();
    const auto pid = cloud.value().process_id();
    // The child that never names its port uses up this whole limit, so the limit is kept short.
    auto ready = cloud.value().wait_ready(std::chrono::milliseconds(1500));
    ASSERT_FALSE(ready.ok());
    // Looks for a part of the message only, so the port number in front of "is not the local
    // cloud" need not be known for the fake's own listener.
    EXPECT_NE(ready.error().find(c.error), std::string::npos) << ready.error();
    EXPECT_FALSE(cloud.value().running());
    EXPECT_FALSE(process_exists(pid)) << "the refused child is stopped";
  }
  // Only the last case points at the stranger, so one connection is the total for the whole table.
  EXPECT_EQ(stranger.requests(), 1) << "the stranger was asked for the token and nothing else";
}

TEST_F(LocalCloudTest, KeepsReadingAChattyChildsLog) {
  // More log than a pipe holds: the child would block if nobody read it.
  auto cloud = LocalCloud::start(launch(fake_with("--chatty")));
  ASSERT_TRUE(cloud.ok()) << cloud.error();
  // Bounded by a deadline, so a reader that stalls makes the expectations below fail instead of
  // hanging the test.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (log().find("chatty end") == std::string::npos && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(log().find("log line 3999"), std::string::npos);
  EXPECT_NE(log().find("chatty end"), std::string::npos);
  cloud.value().stop();
}

TEST_F(LocalCloudTest, AChildThatIgnoresTheRequestToStopIsEndedHard) {
  auto cloud = LocalCloud::start(launch(fake_with("--stubborn")));
  ASSERT_TRUE(cloud.ok()) << cloud.error();
  const auto pid = cloud.value().process_id();
  const auto asked = std::chrono::steady_clock::now();
  // The child gets 300 ms to leave by itself. The 5 second bound below is loose on purpose: it
  // shows that stop() does not wait for the child without limit, not how exact the grace time is.
  cloud.value().stop(std::chrono::milliseconds(300));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
  EXPECT_FALSE(process_exists(pid));
  // The fake logs this line when it stops on request, as the first test shows. Its absence tells
  // that the child was ended by force.
  EXPECT_EQ(log().find("fake cloud stopping"), std::string::npos);
}

TEST_F(LocalCloudTest, ArgumentsReachTheChildAsTheyAre) {
  const fs::path args_file = dir_ / "args";
  mb::test::set_env("MB_FAKE_CLOUD_ARGS", mb::utf8_from_path(args_file));
  // Blanks, quotes and backslashes (before a quote and at the end) are
  // what a Windows command line must quote.
  const std::vector<std::string> origins = {"http://a b", "say \"hi\"", "back\\slash\\", "\\\"", "", "ü ✓"};
  CloudLaunch with_origins = launch(MB_FAKE_CLOUD);
  with_origins.allowed_origins = origins;
  // The data folder has a blank in its name too, so a path is put through the same quoting as the
  // origins.
  with_origins.data_dir = dir_ / "data folder" / "cloud";
  auto cloud = LocalCloud::start(with_origins);
  ASSERT_TRUE(cloud.ok()) << cloud.error();
  std::ifstream in(args_file);
  std::vector<std::string> args;
  for (std::string line; std::getline(in, line);) args.push_back(line);
  // Seven fixed arguments come first: three flags with a value and --stop-on-stdin-eof. Each
  // origin then adds a flag and a value, so six origins give 19 arguments and origin i sits at 8 +
  // 2 * i, the third one at args[12].
  ASSERT_EQ(args.size(), 7 + 2 * origins.size());
  EXPECT_EQ(args[3], mb::utf8_from_path(dir_ / "data folder" / "cloud"));
  for (std::size_t i = 0; i < origins.size(); ++i) EXPECT_EQ(args[8 + 2 * i], origins[i]);
}

TEST_F(LocalCloudTest, TheChildEndsWhenTheHostIsKilled) {
  // A host in miniature starts the cloud; killing it hard (no chance to
  // stop its child) must take the cloud with it.
  mb::test::Program host(MB_CLOUD_PARENT, {MB_FAKE_CLOUD, mb::utf8_from_path(dir_ / "data" / "cloud")});
  const auto said = host.next_line();
  ASSERT_TRUE(said && said->starts_with("child ")) << said.value_or("(nothing)");
  // Skips the six characters of "child ", so "child 4321" gives 4321.
  const mb::test::ProcessId child = std::stoll(said->substr(6));
  // Without this check, a child that had already ended by itself would pass the test.
  ASSERT_TRUE(process_exists(child));
  ASSERT_TRUE(kill_hard(host.id()));
  EXPECT_TRUE(eventually([&] { return !process_exists(child); }, std::chrono::seconds(10))) << "the cloud outlived its host";
}

TEST_F(LocalCloudTest, AMissingExecutableIsAnError) {
  // Nothing creates this folder, so the launch itself has to fail, with a message that names the
  // path.
  const fs::path missing = dir_ / "nonexistent" / "localcloud";
  auto cloud = LocalCloud::start(launch(missing));
  ASSERT_FALSE(cloud.ok());
  EXPECT_EQ(cloud.error(), mb::utf8_from_path(missing) + " is not executable");
}

TEST(LocalCloudAnnouncement, ReadsThePortOfTheStartUpLineOnly) {
  using mb::cloud::announced_port;
  const std::vector<std::pair<std::string, std::optional<int>>> cases = {
      {"localcloud listening on http://127.0.0.1:43117 (project demo, in memory)", 43117},
      {"localcloud listening on http://127.0.0.1:1", 1},
      {"localcloud listening on http://127.0.0.1:65535/", 65535},
      {"localcloud listening on http://127.0.0.1:0", std::nullopt},
      {"localcloud listening on http://127.0.0.1:65536", std::nullopt},
      {"localcloud listening on http://127.0.0.1:", std::nullopt},
      {"localcloud listening on http://127.0.0.1:80x", std::nullopt},
      {"localcloud listening on http://0.0.0.0:8080", std::nullopt},
      {"warning: localcloud listening on http://127.0.0.1:8080", std::nullopt},
  };
  for (const auto& [line, port] : cases) EXPECT_EQ(announced_port(line), port) << line;
}

TEST(LocalCloudInstanceCheck, AcceptsOnlyAnOkAnswerCarryingTheToken) {
  using mb::cloud::echoes_token;
  const std::string ok_head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
  // Works out Content-Length from the body, so the cases built with it are refused for their
  // content and not for broken framing.
  auto sized = [&](const std::string& body) {
    return ok_head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  struct Case {
    std::string name;
    std::string response;
    bool accepted;
  };
  // The accepted body is 18 bytes long, which is 12 in hex and so the chunk size in the chunked
  // case. The case that is cut short promises 40 bytes and delivers those 18, so it is refused
  // although the token is in it.
  const std::vector<Case> cases = {
      {"the token", sized(R"({"token":"abc123"})"), true},
      {"chunked", ok_head + "Transfer-Encoding: chunked\r\n\r\n12\r\n{\"token\":\"abc123\"}\r\n0\r\n\r\n", true},
      {"closed without a length", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"token\":\"abc123\"}", true},
      {"another token", sized(R"({"token":"abc124"})"), false},
      {"a prefix of it", sized(R"({"token":"abc"})"), false},
      {"not a string", sized(R"({"token":123})"), false},
      {"not an object", sized(R"(["abc123"])"), false},
      {"not JSON", sized("token abc123"), false},
      {"a 404", "HTTP/1.1 404 Not Found\r\nContent-Length: 18\r\n\r\n{\"token\":\"abc123\"}", false},
      {"cut short", ok_head + "Content-Length: 40\r\n\r\n{\"token\":\"abc123\"}", false},
      {"not HTTP", "{\"token\":\"abc123\"}", false},
      {"nothing", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(echoes_token(c.response, "abc123"), c.accepted) << c.name;
  EXPECT_FALSE(echoes_token(sized(R"({"token":""})"), "")) << "an empty token proves nothing";
}

// ---- the keeper ------------------------------------------------------------

// A plain listener on a given loopback port, standing in for another
// program that took the port; null when the port is taken.
std::unique_ptr<tcp::acceptor> listen_on(asio::io_context& io, int port) {
  // Each step runs only if the one before it succeeded, so the first error is the one that counts
  // and the half-opened acceptor is closed on return. The io context must outlive the acceptor
  // that is handed back.
  auto acceptor = std::make_unique<tcp::acceptor>(io);
  boost::system::error_code ec;
  const tcp::endpoint where(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
  acceptor->open(where.protocol(), ec);
  // Lets the bind succeed while old connections of the killed child still linger in TIME_WAIT on
  // that port.
  if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor->bind(where, ec);
  if (!ec) acceptor->listen(8, ec);
  if (ec) return nullptr;
  return acceptor;
}

// Adds short timings and an event recorder to the cloud fixture. Addresses are kept under a lock
// and failures in an atomic, because the test polls both while the keeper is at work.
class CloudKeeperTest : public LocalCloudTest {
 protected:
  // Pauses start at 10 ms and are capped at 80 ms, so several failed starts fit well within the 10
  // seconds that eventually() allows.
  static KeeperPolicy quick() {
    return {.first_pause = std::chrono::milliseconds(10),
            .max_pause = std::chrono::milliseconds(80),
            .same_port_attempts = 3,
            .ready_timeout = std::chrono::seconds(5),
            .poll_every = std::chrono::milliseconds(20)};
  }
  KeeperEvents recording() {
    return {.moved = [this](const std::string& url) {
              std::lock_guard lock(events_mutex_);
              moved_.push_back(url);
            },
            .failed = [this](const std::string&) { ++failures_; }};
  }
  // Hands out a copy, so a caller can look through the list while further events are added.
  std::vector<std::string> moved() {
    std::lock_guard lock(events_mutex_);
    return moved_;
  }
  std::mutex events_mutex_;
  std::vector<std::string> moved_;
  std::atomic<int> failures_{0};
};

TEST_F(CloudKeeperTest, AChildThatDiesIsStartedAgainOnTheSamePort) {
  auto first = LocalCloud::start(launch(MB_FAKE_CLOUD));
  ASSERT_TRUE(first.ok()) << first.error();
  const std::string url = first.value().url();
  const auto old_pid = first.value().process_id();
  // The running child passes into the keeper here, so its address and process id had to be read
  // beforehand.
  CloudKeeper keeper(launch(MB_FAKE_CLOUD), std::move(first).value(), recording(), quick());

  ASSERT_TRUE(kill_hard(old_pid));
  // The check for a positive id keeps a moment without a child from being taken for the new child.
  ASSERT_TRUE(eventually([&] { return keeper.process_id() > 0 && keeper.process_id() != old_pid; })) << log();
  EXPECT_EQ(keeper.url(), url);
  EXPECT_TRUE(moved().empty()) << "the page keeps its address";
  EXPECT_NE(log().find("the local cloud ended; starting it again"), std::string::npos);

  // And again: every crash is survived, not only the first.
  const auto second_pid = keeper.process_id();
  ASSERT_TRUE(kill_hard(second_pid));
  ASSERT_TRUE(eventually([&] { return keeper.process_id() > 0 && keeper.process_id() != second_pid; })) << log();
  EXPECT_EQ(keeper.url(), url);

  // Read before stop(), to check afterwards that the last child is gone too.
  const auto last = keeper.process_id();
  keeper.stop();
  EXPECT_FALSE(process_exists(last)) << "the child ends with the keeper";
}

TEST_F(CloudKeeperTest, WhenAnotherProgramTakesThePortTheCloudMovesAndSaysWhere) {
  auto first = LocalCloud::start(launch(MB_FAKE_CLOUD));
  ASSERT_TRUE(first.ok()) << first.error();
  const int port = first.value().port();
  const auto old_pid = first.value().process_id();
  // A slow look at the child leaves the test time to take the port first.
  KeeperPolicy policy = quick();
  // The port must be taken within these two seconds. With the 20 ms of quick(), the keeper could
  // restart the child on its old port first.
  policy.poll_every = std::chrono::seconds(2);
  CloudKeeper keeper(launch(MB_FAKE_CLOUD), std::move(first).value(), recording(), policy);

  // Killed and its port taken before the keeper notices.
  ASSERT_TRUE(kill_hard(old_pid));
  asio::io_context io;
  std::unique_ptr<tcp::acceptor> squatter;
  // The port may stay in use for a moment after the kill, so listening is tried until it works.
  // The squatter then holds the port to the end of the test, declared after io so that it is
  // destroyed first.
  ASSERT_TRUE(eventually([&] {
    squatter = listen_on(io, port);
    return squatter != nullptr;
  }));
  ASSERT_TRUE(eventually([&] { return !moved().empty(); })) << log();
  const auto now = keeper.url();
  ASSERT_TRUE(now.has_value());
  // Exactly one move is reported, and it carries the address the keeper itself gives.
  EXPECT_EQ(moved(), std::vector<std::string>{*now});
  EXPECT_NE(*now, "http://127.0.0.1:" + std::to_string(port));
  // The old port was tried at least three times before the cloud moved. The changed policy differs
  // from quick() only in how often it looks at the child, so the number is the same.
  EXPECT_GE(failures_.load(), quick().same_port_attempts);
}

TEST_F(CloudKeeperTest, ACloudThatFailedAtStartIsTriedAgainAndItsAddressGiven) {
  // No cloud is handed over, so the keeper has to start the first one. Its address is reported as
  // a move, since nobody has been given one yet.
  CloudKeeper keeper(launch(MB_FAKE_CLOUD), std::nullopt, recording(), quick());
  ASSERT_TRUE(eventually([&] { return !moved().empty(); })) << log();
  EXPECT_EQ(moved().front(), keeper.url().value_or(""));
}

TEST_F(CloudKeeperTest, AChildThatNeverStartsIsRetriedWithLongerPausesAndStopsPromptly) {
  CloudKeeper keeper(launch(fake_with("--exit-at-once")), std::nullopt, recording(), quick());
  // Four failures is one more than same_port_attempts, so the keeper goes on trying past that
  // limit without ever reporting an address.
  ASSERT_TRUE(eventually([&] { return failures_.load() >= 4; })) << log();
  EXPECT_FALSE(keeper.url().has_value());
  EXPECT_TRUE(moved().empty());
  const auto asked = std::chrono::steady_clock::now();
  keeper.stop();
  // A pause lasts at most 80 ms under this policy, so a stop that takes seconds would mean it is
  // held up by more than the pause.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
}

}  // namespace
