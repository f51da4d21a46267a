// The platform file seam: exclusive creation, owner-only access, bounded
// reads, and publishing a finished file without replacing another.
#include "common/files.hpp"

#include "access_check.hpp"
#include "result_check.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using lc::files::Access;
using lc::test::succeeded;

namespace {

// The process id keeps test programs that run side by side apart, and the counter does the same
// for calls within one program. A folder of that name left by an earlier run is removed first,
// since exclusive creation can only be tested on names that do not exist yet.
fs::path fresh_folder() {
  static std::atomic<int> counter{0};
  fs::path dir = fs::temp_directory_path() /
                 ("lc-files-" + std::to_string(lc::files::process_id()) + "-" + std::to_string(counter++));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Binary mode keeps the bytes as stored, so "secret\n" compares exactly on systems that translate
// line ends too. A file that cannot be opened reads as an empty string.
std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(Files, CreationIsExclusive) {
  const fs::path dir = fresh_folder();
  EXPECT_TRUE(succeeded(lc::files::create_new(dir / "a", Access::owner_only)));
  EXPECT_TRUE(fs::is_regular_file(dir / "a"));
  EXPECT_EQ(fs::file_size(dir / "a"), 0u);
  // The same call on the same name has to fail the second time: finding the file already there is
  // an error, not a success.
  EXPECT_FALSE(lc::files::create_new(dir / "a", Access::owner_only).ok());

  EXPECT_TRUE(succeeded(lc::files::write_new(dir / "b", "secret\n", Access::owner_only)));
  EXPECT_EQ(contents(dir / "b"), "secret\n");
  // Never over something that is there already, not even an empty file.
  EXPECT_FALSE(lc::files::write_new(dir / "a", "other", Access::owner_only).ok());
  // Still zero bytes, so the refused write put no part of "other" into the file.
  EXPECT_EQ(fs::file_size(dir / "a"), 0u);
  fs::remove_all(dir);
}

TEST(Files, NewPrivateFilesReadBackAsOwnerOnly) {
  const fs::path dir = fresh_folder();
  ASSERT_TRUE(succeeded(lc::files::create_new(dir / "empty", Access::owner_only)));
  ASSERT_TRUE(succeeded(lc::files::write_new(dir / "key", "k", Access::owner_only)));
  // Both ways of making a file are checked, the empty one from create_new and the filled one from
  // write_new.
  for (const char* name : {"empty", "key"}) {
    std::string why;
    const auto verdict = lc::test::owner_only(dir / name, why);
    // An empty verdict means the question could not be answered here, which skips the test. Only a
    // verdict that holds false is a failure.
    if (!verdict) {
      GTEST_SKIP() << "this system cannot show who may open a file: " << why;
    }
    EXPECT_TRUE(*verdict) << name;
  }
  fs::remove_all(dir);
}

TEST(Files, ReadPrivateIsBoundedAndTellsMissingFromBroken) {
  const fs::path dir = fresh_folder();
  ASSERT_TRUE(succeeded(lc::files::write_new(dir / "small", "12345", Access::owner_only)));
  fs::create_directory(dir / "folder");

  // Two flags, because there are three outcomes: bytes (found), nothing there (neither flag), and
  // an error.
  struct Case {
    const char* name;
    std::size_t max;
    bool found;
    bool error;
    std::string bytes;
  };
  const Case cases[] = {
      {"small", 5, true, false, "12345"},  // exactly at the bound
      {"small", 4, false, true, ""},       // one byte over
      {"missing", 100, false, false, ""},  // absent is not an error
      {"folder", 100, false, true, ""},
  };
  for (const Case& c : cases) {
    const auto read = lc::files::read_private(dir / c.name, c.max);
    // With a bound of 4 the five bytes of "small" must give an error, not the cut-off text "1234".
    EXPECT_EQ(!read.ok(), c.error) << c.name << " " << c.max << ": " << read.error();
    // The result wraps an optional. For "missing" the result is ok and the optional inside is
    // empty, so ok() alone does not mean there are bytes.
    EXPECT_EQ(read.ok() && read->has_value(), c.found) << c.name << " " << c.max;
    if (read.ok() && *read) {
      EXPECT_EQ(**read, c.bytes);
    }
    if (!read.ok()) {
      EXPECT_NE(read.error(), "") << c.name;
    }
  }
  fs::remove_all(dir);
}

TEST(Files, ReadPrivateRefusesALink) {
  const fs::path dir = fresh_folder();
  ASSERT_TRUE(succeeded(lc::files::write_new(dir / "target", "secret", Access::owner_only)));
  std::error_code ec;
  // The target is a private file of 6 bytes, well under the bound of 100, so the link itself is
  // the one thing left to refuse. The error_code form reports a system that makes no links instead
  // of throwing.
  fs::create_symlink(dir / "target", dir / "link", ec);
  if (ec) {
    GTEST_SKIP() << "this system makes no symbolic links here: " << ec.message();
  }
  const auto read = lc::files::read_private(dir / "link", 100);
  ASSERT_FALSE(read.ok());
  EXPECT_NE(read.error(), "");
  fs::remove_all(dir);
}

TEST(Files, PublishNewNeverReplacesAndRenameOverDoes) {
  const fs::path dir = fresh_folder();
  using lc::files::Published;
  ASSERT_TRUE(succeeded(lc::files::write_new(dir / "first.tmp", "first", Access::owner_only)));
  const auto first = lc::files::publish_new(dir / "first.tmp", dir / "key");
  ASSERT_TRUE(succeeded(first));
  EXPECT_EQ(*first, Published::renamed);
  EXPECT_EQ(contents(dir / "key"), "first");
  EXPECT_FALSE(fs::exists(dir / "first.tmp"));

  // A second writer that lost the race is told so; the winner's file stays
  // and the loser's temporary file is gone.
  ASSERT_TRUE(succeeded(lc::files::write_new(dir / "second.tmp", "second", Access::owner_only)));
  const auto second = lc::files::publish_new(dir / "second.tmp", dir / "key");
  ASSERT_TRUE(succeeded(second));
  // Losing the race is a successful result with its own value, so a caller must look at the value
  // and not just at ok().
  EXPECT_EQ(*second, Published::name_taken);
  EXPECT_EQ(contents(dir / "key"), "first");
  EXPECT_FALSE(fs::exists(dir / "second.tmp"));

  ASSERT_TRUE(succeeded(lc::files::write_new(dir / "third.tmp", "third", Access::owner_only)));
  // Unlike publish_new, this call replaces a file that is there: "key" goes from "first" to
  // "third".
  EXPECT_TRUE(succeeded(lc::files::rename_over(dir / "third.tmp", dir / "key")));
  EXPECT_EQ(contents(dir / "key"), "third");
  EXPECT_TRUE(succeeded(lc::files::sync_file(dir / "key")));
  EXPECT_TRUE(succeeded(lc::files::sync_folder(dir)));
  EXPECT_FALSE(lc::files::sync_file(dir / "missing").ok());
  fs::remove_all(dir);
}
