/*
 * Tests the rule that one process per identifier is the first and later launches pass it their
 * arguments and working directory. acquire either becomes the server, with a callback for
 * hand-overs, or sends its message and reports handed_over. Some tests speak the channel directly
 * through InstanceClient to send broken, partial or slow frames; others start a probe program to
 * get real separate processes. The fixture gives each test its own identifier and runtime folder,
 * so no test meets another's server.
 */
#include "instance/single_instance.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "support/platform.hpp"
#include "support/program.hpp"

namespace {

using mb::instance::HandOver;
using mb::instance::InstanceClient;
using mb::instance::SingleInstance;
using mb::test::Program;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Short names: a Unix socket's path has room for about 100 bytes.
    static int tests = 0;
    // The process id separates test programs running at once, and the counter separates tests
    // within one.
    const std::string test = std::to_string(mb::test::current_process_id()) + "-" + std::to_string(++tests);
    // Linux keeps the lock and socket in the runtime folder; Windows names
    // its mutex and pipe after the identifier (and the user) alone.
    dir_ = fs::temp_directory_path() / ("mb-si-" + test);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Only the owner keeps access, as is usual for a runtime folder.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace);
    mb::test::set_env("XDG_RUNTIME_DIR", dir_.string());
    id_ = "com.mossbright.test-" + test;
  }
  void TearDown() override {
    mb::test::unset_env("XDG_RUNTIME_DIR");
    fs::remove_all(dir_);
  }

  // This is a fixed point in time, not a duration, so it is computed afresh for each send or
  // receive.
  static auto soon() { return std::chrono::steady_clock::now() + 10s; }

  fs::path dir_;
  std::string id_;
};

TEST_F(SingleInstanceTest, ASecondLaunchHandsOverAndTheFirstIsTold) {
  std::mutex m;
  std::vector<HandOver> received;
  // The mutex is there because the callback may run on a different thread from the test.
  auto first = SingleInstance::acquire(id_, {{"mossbright"}, "/first"}, [&](const HandOver& h) {
    std::lock_guard lock(m);
    received.push_back(h);
  });
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_FALSE(first.value().handed_over());

  // The option and the non-ASCII argument must arrive unchanged, with the second launch's folder
  // and not the first's.
  auto second = SingleInstance::acquire(id_, {{"mossbright", "--x", "ü"}, "/home/student"},
                                        [](const HandOver&) { FAIL() << "the second is no server"; });
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_TRUE(second.value().handed_over());
  // The acknowledgement comes after the callback ran.
  std::lock_guard lock(m);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].argv, (std::vector<std::string>{"mossbright", "--x", "ü"}));
  EXPECT_EQ(received[0].cwd, "/home/student");
}

// The inner scope destroys the first instance; the next acquire must then become first itself
// instead of handing over.
TEST_F(SingleInstanceTest, TheLockIsFreeAgainWhenTheFirstEnds) {
  {
    auto first = SingleInstance::acquire(id_, {{"a"}, "/"}, [](const HandOver&) {});
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_FALSE(first.value().handed_over());
  }
  auto next = SingleInstance::acquire(id_, {{"a"}, "/"}, [](const HandOver&) {});
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_FALSE(next.value().handed_over());
}

// Dots are allowed inside a name, as in the fixture's own identifier, but not at the start.
// Separators and spaces are refused, and the error repeats the identifier as given.
TEST_F(SingleInstanceTest, AnIdentifierThatCouldNameAnotherPlaceIsRefused) {
  for (const std::string bad : {"", "../escape", "a/b", "a\\b", ".hidden", "sp ace", "Local\\x"}) {
    auto taken = SingleInstance::acquire(bad, {{"a"}, "/"}, [](const HandOver&) {});
    ASSERT_FALSE(taken.ok()) << bad;
    EXPECT_EQ(taken.error(), "unusable instance identifier: " + bad);
  }
}

TEST_F(SingleInstanceTest, GarbageOnTheChannelDoesNotStopTheServer) {
  std::atomic<int> calls{0};
  auto first = SingleInstance::acquire(id_, {{"a"}, "/"}, [&](const HandOver&) { ++calls; });
  ASSERT_TRUE(first.ok()) << first.error();
  const std::string refused = mb::instance::encode_frame(R"({"ok":false})");
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<std::string> answer;  // nullopt: closed without one (or left unanswered)
    bool wait_for_close;
  };
  // Frames start with a four-byte length. The rows break the length, the JSON, the type of its
  // contents and the frame's completeness in turn. Byte strings are built with a count because
  // "\0\0" would otherwise end at its first NUL.
  const std::vector<Case> cases = {
      {"a length past the limit", std::string("\xFF\xFF\xFF\xFF", 4), std::nullopt, true},
      {"not JSON", mb::instance::encode_frame("not json"), refused, false},
      {"argv of numbers", mb::instance::encode_frame(R"({"argv":[1],"cwd":"/"})"), refused, false},
      {"half a length, then gone", std::string("\0\0", 2), std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own connection, closed at the end of the pass; that close is the "then
    // gone" of the last row.
    auto client = InstanceClient::connect(id_);
    ASSERT_TRUE(client.ok()) << client.error();
    ASSERT_TRUE(client.value().send(c.bytes, soon()));
    if (c.answer) {
      auto got = client.value().receive(c.answer->size(), soon());
      ASSERT_TRUE(got.ok()) << got.error();
      EXPECT_EQ(got.value(), *c.answer);
    } else if (c.wait_for_close) {
      // No answer is due for an impossible length, so asking for even one byte must fail.
      EXPECT_FALSE(client.value().receive(1, soon()).ok());
    }
  }
  // None of the bad messages may reach the callback; the hand-over that follows shows the server
  // still works and brings the count to 1.
  EXPECT_EQ(calls.load(), 0);
  auto second = SingleInstance::acquire(id_, {{"b"}, "/"}, [](const HandOver&) {});
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_TRUE(second.value().handed_over());
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(SingleInstanceTest, IdleConnectionsDoNotHoldUpAHandOver) {
  std::atomic<int> calls{0};
  auto first = SingleInstance::acquire(id_, {{"a"}, "/"}, [&](const HandOver&) { ++calls; });
  ASSERT_TRUE(first.ok()) << first.error();
  // Twenty clients that connect and send nothing, or half a frame, and stay.
  std::vector<InstanceClient> idle;
  // Six bytes are the whole length field and two bytes of the message, so the server knows how
  // much to expect and has to wait for it.
  const std::string partial = mb::instance::encode_frame(R"({"argv":["x"],"cwd":"/"})").substr(0, 6);
  for (int i = 0; i < 20; ++i) {
    auto client = InstanceClient::connect(id_);
    ASSERT_TRUE(client.ok()) << client.error();
    // Odd numbers send the partial frame, which gives ten silent clients and ten stuck halfway.
    if (i % 2 == 1) {
      ASSERT_TRUE(client.value().send(partial, soon()));
    }
    // Moving the client into the vector keeps its connection open past this pass and through the
    // hand-over below.
    idle.push_back(std::move(client).value());
  }
  // Served one at a time, they would use up the second launch's wait.
  auto second = SingleInstance::acquire(id_, {{"b"}, "/"}, [](const HandOver&) {});
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_TRUE(second.value().handed_over());
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(SingleInstanceTest, AFrameArrivingInPiecesIsReadWhole) {
  std::atomic<int> calls{0};
  auto first = SingleInstance::acquire(id_, {{"a"}, "/"}, [&](const HandOver&) { ++calls; });
  ASSERT_TRUE(first.ok()) << first.error();
  const std::string frame = mb::instance::encode_frame(mb::instance::encode_hand_over({{"slow"}, "/"}));
  auto client = InstanceClient::connect(id_);
  ASSERT_TRUE(client.ok()) << client.error();
  // The length, part of it; then, a moment later, the rest.
  for (const auto& [from, to] : {std::pair<std::size_t, std::size_t>{0, 2}, {2, 9}, {9, frame.size()}}) {
    // The cuts fall inside the four-byte length and then five bytes into the message, so both
    // parts have to be put together from more than one read.
    ASSERT_TRUE(client.value().send(std::string_view(frame).substr(from, to - from), soon()));
    std::this_thread::sleep_for(150ms);
  }
  const std::string ack = mb::instance::encode_frame(R"({"ok":true})");
  // The acknowledgement is for the whole frame, so it can arrive only once the last piece has been
  // sent.
  auto got = client.value().receive(ack.size(), soon());
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got.value(), ack);
  EXPECT_FALSE(client.value().receive(1, soon()).ok()) << "closed after the answer";
  EXPECT_EQ(calls.load(), 1);
}

// ---- separate processes ------------------------------------------------------

TEST_F(SingleInstanceTest, ASecondAndAThirdLaunchHandOverToTheFirstAndEnd) {
  Program first(MB_INSTANCE_PROBE, {id_, "first"});
  // Waiting for this line settles who is first; without it a later process could win the lock.
  ASSERT_EQ(first.next_line(), "first");

  for (const std::string which : {"second", "third"}) {
    SCOPED_TRACE(which);
    Program later(MB_INSTANCE_PROBE, {id_, which, "--x y"});
    // Reads until the process ends, so this also shows that a later launch prints nothing else and
    // does not stay.
    EXPECT_EQ(later.lines_until_end(), std::vector<std::string>{"handed over"});
    // "--x y" is a single argument; the probe prints the arguments joined by spaces.
    EXPECT_EQ(first.next_line(), "hand-over " + which + " --x y");
  }
  EXPECT_TRUE(first.running());
}

TEST_F(SingleInstanceTest, AFirstLaunchKilledHardLeavesNothingThatBlocksTheNext) {
  Program killed(MB_INSTANCE_PROBE, {id_});
  ASSERT_EQ(killed.next_line(), "first");
  // A hard kill runs no destructors, so whatever the first left behind has to be dealt with by the
  // next start.
  ASSERT_TRUE(mb::test::kill_hard(killed.id()));
  // Besides expecting no further output, this waits for the process to be gone before the next one
  // starts.
  EXPECT_EQ(killed.lines_until_end(), std::vector<std::string>{});

  // The next start becomes the first, and serves the one after it.
  Program next(MB_INSTANCE_PROBE, {id_});
  ASSERT_EQ(next.next_line(), "first");
  Program after(MB_INSTANCE_PROBE, {id_, "again"});
  // The hand-over shows that the replacement not only took the lock but also serves the channel.
  EXPECT_EQ(after.lines_until_end(), std::vector<std::string>{"handed over"});
  EXPECT_EQ(next.next_line(), "hand-over again");
}

TEST(HandOverMessage, DecodesOnlyWellFormedMessages) {
  auto ok = mb::instance::decode_hand_over(mb::instance::encode_hand_over({{"x", "y"}, "/w"}));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value().argv, (std::vector<std::string>{"x", "y"}));
  // The list runs from no JSON at all through the wrong outer type and missing keys to wrong types
  // for argv, cwd and an element of argv.
  for (const char* bad : {"", "[]", "{}", R"({"argv":"x","cwd":"/"})", R"({"argv":[],"cwd":1})", R"({"argv":[null],"cwd":"/"})"}) {
    EXPECT_FALSE(mb::instance::decode_hand_over(bad).ok()) << bad;
  }
  // The length is four bytes with the most significant first and counts the message alone: "ab"
  // gives 0, 0, 0, 2 and six bytes in all.
  EXPECT_EQ(mb::instance::encode_frame("ab"), std::string("\0\0\0\2ab", 6));
}

}  // namespace
