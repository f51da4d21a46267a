/*
 * Checks, on any platform, that private folders are created with their parents, keep their content
 * and report a clear error. Modes and access lists are not looked at here.
 */
#include "core/private_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/user_folders.hpp"
#include "shared/path_text.hpp"
#include "support/platform.hpp"

namespace {

namespace fs = std::filesystem;
using mb::host::ensure_private_dir;

class PrivateDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("mb-private-" + std::to_string(mb::test::current_process_id()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    // Done here so that the real folders come back even when an assertion ends the test early.
    mb::test::restore_user_folders();
    fs::remove_all(root_);
  }
  fs::path root_;
};

TEST_F(PrivateDirTest, MakesTheFolderAndItsParentsAndKeepsWhatIsInside) {
  const fs::path dir = root_ / "share" / "com.mossbright.app";
  ASSERT_TRUE(ensure_private_dir(dir).ok());
  EXPECT_TRUE(fs::is_directory(dir));
  std::ofstream(dir / "kept") << "data";
  // The second call meets an existing folder with a file in it, and must succeed without emptying
  // it.
  ASSERT_TRUE(ensure_private_dir(dir).ok()) << "a second time, over what is there";
  std::ifstream in(dir / "kept");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "data");
}

TEST_F(PrivateDirTest, AFileInThePlaceOfTheFolderIsAnError) {
  std::ofstream(root_ / "taken") << "data";
  // The existing file must give an error that names the path, not be replaced by a folder.
  auto made = ensure_private_dir(root_ / "taken");
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), mb::utf8_from_path(root_ / "taken") + " is not a folder");
}

TEST_F(PrivateDirTest, TheUserFoldersAreMadeWhereThePlatformKeepsThem) {
  // Has to come before user_folders(), which would otherwise work on the real folders of whoever
  // runs the tests.
  const auto expected = mb::test::redirect_user_folders(root_);
  auto folders = mb::host::user_folders();
  ASSERT_TRUE(folders.ok()) << folders.error();
  EXPECT_EQ(folders.value().data, expected.data);
  EXPECT_EQ(folders.value().cache, expected.cache);
  EXPECT_TRUE(fs::is_directory(expected.data));
  EXPECT_TRUE(fs::is_directory(expected.cache));
}

}  // namespace
