// What the single instance leaves in the runtime folder on Linux.
#include "instance/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "support/platform.hpp"

namespace {

using mb::instance::HandOver;
using mb::instance::SingleInstance;
namespace fs = std::filesystem;

class SingleInstancePosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs apart; clearing the folder first removes what an
    // earlier run with the same id left behind.
    dir_ = fs::temp_directory_path() / ("mb-si-posix-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Must be set before acquire or channel_address is called, as the socket path is expected
    // inside this folder.
    mb::test::set_env("XDG_RUNTIME_DIR", dir_.string());
  }
  void TearDown() override {
    mb::test::unset_env("XDG_RUNTIME_DIR");
    fs::remove_all(dir_);
  }
  fs::path dir_;
  const std::string id_ = "com.mossbright.test";
};

TEST_F(SingleInstancePosixTest, TheSocketLivesInTheRuntimeFolderAndGoesWithTheFirst) {
  const fs::path sock = dir_ / (id_ + ".sock");
  EXPECT_EQ(SingleInstance::channel_address(id_).value(), sock.string());
  {
    // The inner scope ends the first instance before the last check, which expects its socket file
    // to be gone.
    auto first = SingleInstance::acquire(id_, {{"a"}, "/"}, [](const HandOver&) {});
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_TRUE(fs::is_socket(sock));
  }
  EXPECT_FALSE(fs::exists(sock));
}

TEST_F(SingleInstancePosixTest, AStaleSocketFromACrashedRunIsReplaced) {
  // A socket file nobody listens on, and no lock holder.
  const fs::path sock = dir_ / (id_ + ".sock");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, sock.c_str());
  // Binding creates the socket file, and closing the descriptor does not remove it. As listen is
  // not called, a connection to it is refused, just as after a crash.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  ASSERT_TRUE(fs::exists(sock));

  // A bind to a path that exists fails, so success here means the leftover was cleared.
  auto first = SingleInstance::acquire(id_, {{"a"}, "/"}, [](const HandOver&) {});
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_FALSE(first.value().handed_over());
  auto second = SingleInstance::acquire(id_, {{"b"}, "/"}, [](const HandOver&) {});
  ASSERT_TRUE(second.ok()) << second.error();
  // Handing over proves that the new socket is being served and does not merely exist.
  EXPECT_TRUE(second.value().handed_over());
}

}  // namespace
