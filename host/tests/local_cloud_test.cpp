#include "cloud/local_cloud.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

fs::path temp_dir(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("mb-cloud-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir);
  return dir;
}

TEST(LocalCloud, StartsOnAFreeLoopbackPortAndStops) {
  const fs::path data = temp_dir("run") / "cloud";
  auto cloud = mb::cloud::LocalCloud::start(MB_FAKE_CLOUD, data);
  ASSERT_TRUE(cloud.ok()) << cloud.error();
  EXPECT_GT(cloud.value().port(), 0);
  EXPECT_EQ(cloud.value().url(), "http://127.0.0.1:" + std::to_string(cloud.value().port()));
  EXPECT_TRUE(fs::is_directory(data));
  const pid_t pid = cloud.value().pid();
  EXPECT_TRUE(cloud.value().running());
  cloud.value().stop();
  EXPECT_FALSE(cloud.value().running());
  EXPECT_NE(::kill(pid, 0), 0) << "the child is gone";
  fs::remove_all(data.parent_path());
}

TEST(LocalCloud, ReportsAChildThatEndsAtStart) {
  // A wrapper script passes the flag that makes the fake end at once.
  const fs::path dir = temp_dir("exit");
  fs::create_directories(dir);
  const fs::path script = dir / "cloud.sh";
  std::ofstream(script) << "#!/bin/sh\nexec " << MB_FAKE_CLOUD << " --exit-at-once \"$@\"\n";
  fs::permissions(script, fs::perms::owner_all);
  auto cloud = mb::cloud::LocalCloud::start(script, dir / "data");
  ASSERT_FALSE(cloud.ok());
  EXPECT_EQ(cloud.error(), "the local cloud ended at start");
  fs::remove_all(dir);
}

TEST(LocalCloud, AMissingExecutableIsAnError) {
  auto cloud = mb::cloud::LocalCloud::start("/nonexistent/localcloud", temp_dir("missing"));
  ASSERT_FALSE(cloud.ok());
  EXPECT_EQ(cloud.error(), "/nonexistent/localcloud is not executable");
}

}  // namespace
