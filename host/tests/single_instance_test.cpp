#include "instance/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using mb::instance::HandOver;
using mb::instance::SingleInstance;
namespace fs = std::filesystem;

const std::string kId = "com.mossbright.test";

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("mb-si-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(SingleInstanceTest, ASecondLaunchHandsOverAndTheFirstIsTold) {
  std::mutex m;
  std::vector<HandOver> received;
  auto first = SingleInstance::acquire(dir_, kId, {{"mossbright"}, "/first"}, [&](const HandOver& h) {
    std::lock_guard lock(m);
    received.push_back(h);
  });
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_FALSE(first.value().handed_over());

  auto second = SingleInstance::acquire(dir_, kId, {{"mossbright", "--x", "ü"}, "/home/student"},
                                        [](const HandOver&) { FAIL() << "the second is no server"; });
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_TRUE(second.value().handed_over());
  // The acknowledgement comes after the callback ran.
  std::lock_guard lock(m);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].argv, (std::vector<std::string>{"mossbright", "--x", "ü"}));
  EXPECT_EQ(received[0].cwd, "/home/student");
}

TEST_F(SingleInstanceTest, AStaleSocketFromACrashedRunIsReplaced) {
  // A socket file nobody listens on, and no lock holder.
  const fs::path sock = dir_ / (kId + ".sock");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, sock.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  ASSERT_TRUE(fs::exists(sock));

  auto first = SingleInstance::acquire(dir_, kId, {{"a"}, "/"}, [](const HandOver&) {});
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_FALSE(first.value().handed_over());
  auto second = SingleInstance::acquire(dir_, kId, {{"b"}, "/"}, [](const HandOver&) {});
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_TRUE(second.value().handed_over());
}

TEST_F(SingleInstanceTest, TheLockIsFreeAgainWhenTheFirstEnds) {
  {
    auto first = SingleInstance::acquire(dir_, kId, {{"a"}, "/"}, [](const HandOver&) {});
    ASSERT_TRUE(first.ok());
    ASSERT_FALSE(first.value().handed_over());
  }
  EXPECT_FALSE(fs::exists(dir_ / (kId + ".sock")));
  auto next = SingleInstance::acquire(dir_, kId, {{"a"}, "/"}, [](const HandOver&) {});
  ASSERT_TRUE(next.ok());
  EXPECT_FALSE(next.value().handed_over());
}

TEST_F(SingleInstanceTest, GarbageOnTheSocketDoesNotStopTheServer) {
  std::atomic<int> calls{0};
  auto first = SingleInstance::acquire(dir_, kId, {{"a"}, "/"}, [&](const HandOver&) { ++calls; });
  ASSERT_TRUE(first.ok());
  const fs::path sock = dir_ / (kId + ".sock");
  for (const std::string& junk : {std::string("\xFF\xFF\xFF\xFF", 4), mb::instance::encode_frame("not json"),
                                  mb::instance::encode_frame(R"({"argv":[1],"cwd":"/"})"), std::string("\0\0", 2)}) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, sock.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::send(fd, junk.data(), junk.size(), MSG_NOSIGNAL), static_cast<ssize_t>(junk.size()));
    ::shutdown(fd, SHUT_WR);
    char buf[64];
    while (::recv(fd, buf, sizeof buf, 0) > 0) {
    }
    ::close(fd);
  }
  EXPECT_EQ(calls.load(), 0);
  auto second = SingleInstance::acquire(dir_, kId, {{"b"}, "/"}, [](const HandOver&) {});
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_TRUE(second.value().handed_over());
  EXPECT_EQ(calls.load(), 1);
}

// A connected client socket on the instance's socket.
int connect_to(const fs::path& sock) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, sock.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST_F(SingleInstanceTest, IdleConnectionsDoNotHoldUpAHandOver) {
  std::atomic<int> calls{0};
  auto first = SingleInstance::acquire(dir_, kId, {{"a"}, "/"}, [&](const HandOver&) { ++calls; });
  ASSERT_TRUE(first.ok());
  // Twenty clients that connect and send nothing, or half a frame, and stay.
  std::vector<int> idle;
  const std::string partial = mb::instance::encode_frame(R"({"argv":["x"],"cwd":"/"})").substr(0, 6);
  for (int i = 0; i < 20; ++i) {
    const int fd = connect_to(dir_ / (kId + ".sock"));
    ASSERT_GE(fd, 0);
    if (i % 2 == 1) {
      ASSERT_EQ(::send(fd, partial.data(), partial.size(), MSG_NOSIGNAL), 6);
    }
    idle.push_back(fd);
  }
  // Served one at a time, they would use up the second launch's wait.
  auto second = SingleInstance::acquire(dir_, kId, {{"b"}, "/"}, [](const HandOver&) {});
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_TRUE(second.value().handed_over());
  EXPECT_EQ(calls.load(), 1);
  for (int fd : idle) ::close(fd);
}

TEST_F(SingleInstanceTest, AFrameArrivingInPiecesIsReadWhole) {
  std::atomic<int> calls{0};
  auto first = SingleInstance::acquire(dir_, kId, {{"a"}, "/"}, [&](const HandOver&) { ++calls; });
  ASSERT_TRUE(first.ok());
  const std::string frame = mb::instance::encode_frame(mb::instance::encode_hand_over({{"slow"}, "/"}));
  const int fd = connect_to(dir_ / (kId + ".sock"));
  ASSERT_GE(fd, 0);
  // The length, part of it; then, a moment later, the rest.
  for (const auto& [from, to] : {std::pair<std::size_t, std::size_t>{0, 2}, {2, 9}, {9, frame.size()}}) {
    ASSERT_EQ(::send(fd, frame.data() + from, to - from, MSG_NOSIGNAL), static_cast<ssize_t>(to - from));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  std::string ack;
  char buf[64];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) ack.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  EXPECT_EQ(ack, mb::instance::encode_frame(R"({"ok":true})"));
  EXPECT_EQ(calls.load(), 1);
}

TEST(HandOverMessage, DecodesOnlyWellFormedMessages) {
  auto ok = mb::instance::decode_hand_over(mb::instance::encode_hand_over({{"x", "y"}, "/w"}));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value().argv, (std::vector<std::string>{"x", "y"}));
  for (const char* bad : {"", "[]", "{}", R"({"argv":"x","cwd":"/"})", R"({"argv":[],"cwd":1})", R"({"argv":[null],"cwd":"/"})"}) {
    EXPECT_FALSE(mb::instance::decode_hand_over(bad).ok()) << bad;
  }
  EXPECT_EQ(mb::instance::encode_frame("ab"), std::string("\0\0\0\2ab", 6));
}

}  // namespace
