// The local cloud's data folder keeps Linux modes (0700, files 0600).
#include "cloud/local_cloud.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using mb::cloud::LocalCloud;

TEST(LocalCloudPosix, TheDataFolderIsPrivate) {
  const fs::path dir = fs::temp_directory_path() / ("mb-cloud-posix-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path data = dir / "data" / "cloud";
  // Folder and file exist beforehand with the wider modes 0755 and 0644, so the test shows that
  // start tightens what it finds, not just what it creates.
  fs::create_directories(data / "old");
  ::chmod(data.c_str(), 0755);
  std::ofstream(data / "firestore.sqlite3") << "x";
  ::chmod((data / "firestore.sqlite3").c_str(), 0644);
  {
    auto cloud = LocalCloud::start({.executable = MB_FAKE_CLOUD,
                                    .data_dir = data,
                                    .allowed_origins = {},
                                    .log = [](std::string_view) {}});
    ASSERT_TRUE(cloud.ok()) << cloud.error();
  }
  // The modes are read after the cloud object is gone, so they have to outlast it.
  struct stat st {};
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  // The mask drops the file type, which st_mode also holds, and keeps the setuid, setgid and
  // sticky bits, which must be clear.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat((data / "firestore.sqlite3").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  fs::remove_all(dir);
}

}  // namespace
