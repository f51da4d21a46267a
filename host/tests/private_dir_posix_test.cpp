// Modes of the private folders on Linux.
#include "core/private_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/user_folders.hpp"
#include "support/platform.hpp"

namespace {

namespace fs = std::filesystem;
using mb::host::ensure_private_dir;

class PrivateDirPosixTest : public ::testing::Test {
 protected:
  // The root gets mode 0755 explicitly, whatever the umask is, so a test can tell whether its mode
  // was touched.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("mb-private-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    ::chmod(root_.c_str(), 0755);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Uses lstat, so a link would be read itself and not its target. The failure value 0xFFFF lies
  // above 07777 and can never equal a real mode.
  static unsigned mode(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
  }
  // The mode is set after the file is written and closed, because the umask would trim a mode
  // given at creation and 0444 would forbid writing.
  static void write(const fs::path& p, unsigned m) {
    std::ofstream(p) << "data";
    ::chmod(p.c_str(), m);
  }

  fs::path root_;
};

TEST_F(PrivateDirPosixTest, ANewFolderIsPrivateAndItsParentsAreLeftAlone) {
  const fs::path dir = root_ / "share" / "com.mossbright.app";
  ASSERT_TRUE(ensure_private_dir(dir).ok());
  EXPECT_EQ(mode(dir), 0700u);
  EXPECT_EQ(mode(root_), 0755u);
}

TEST_F(PrivateDirPosixTest, WhatAnEarlierRunLeftReadableIsTightened) {
  const fs::path dir = root_ / "profile";
  fs::create_directories(dir / "storage" / "indexeddb");
  for (const auto& d : {dir, dir / "storage", dir / "storage" / "indexeddb"}) ::chmod(d.c_str(), 0755);
  struct File {
    fs::path path;
    unsigned before;
    unsigned after;
  };
  // The expected mode is the old one with only the owner's read and write bits kept: 0444 & 0600
  // is 0400, and 0755 & 0600 is 0600. Nothing is added, so a read-only file stays read-only.
  const std::vector<File> files = {
      {dir / "storage" / "indexeddb" / "IndexedDB.sqlite3", 0644, 0600},
      {dir / "cookies.sqlite", 0666, 0600},
      {dir / "already.private", 0600, 0600},
      {dir / "owner.read.only", 0444, 0400},
      {dir / "odd.executable", 0755, 0600},
  };
  for (const auto& f : files) write(f.path, f.before);
  // A link to a file elsewhere: neither followed nor changed.
  const fs::path outside = root_ / "outside.txt";
  write(outside, 0644);
  fs::create_symlink(outside, dir / "link");

  ASSERT_TRUE(ensure_private_dir(dir).ok());
  for (const auto& d : {dir, dir / "storage", dir / "storage" / "indexeddb"}) EXPECT_EQ(mode(d), 0700u) << d;
  for (const auto& f : files) EXPECT_EQ(mode(f.path), f.after) << f.path;
  EXPECT_EQ(mode(outside), 0644u);
}

TEST_F(PrivateDirPosixTest, TheUserFoldersArePrivate) {
  const auto expected = mb::test::redirect_user_folders(root_);
  // The cache folder exists beforehand and is open to others, so user_folders() has to tighten it
  // and not merely create it.
  fs::create_directories(expected.cache);
  ::chmod(expected.cache.c_str(), 0755);
  auto folders = mb::host::user_folders();
  // Comes before the assertion, which leaves the test at once on failure, and TearDown in this
  // fixture does not restore the folders.
  mb::test::restore_user_folders();
  ASSERT_TRUE(folders.ok()) << folders.error();
  EXPECT_EQ(folders.value().data, expected.data);
  EXPECT_EQ(mode(folders.value().data), 0700u);
  EXPECT_EQ(mode(folders.value().cache), 0700u);
}

}  // namespace
