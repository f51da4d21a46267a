// UTF-8 text to paths and back: names outside ASCII (which the legacy code
// page on Windows cannot hold), an empty path, separators, and a real
// folder named that way, found again by listing its parent.
#include "shared/path_text.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace mb {
namespace {

namespace fs = std::filesystem;

// What the standard library makes of the same text given as char8_t, which
// it reads as UTF-8 on every platform.
fs::path from_u8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

struct Case {
  const char* name;
  std::string text;
};

const std::vector<Case> kCases = {
    {"ascii", "notes.txt"},
    {"latin", "Jos\xC3\xA9 M\xC3\xBCller"},              // José Müller
    {"cjk", "\xE6\x95\xB0\xE6\x8D\xAE"},                 // 数据
    {"beyond the BMP", "\xF0\x9F\x93\x9A study"},        // 📚, a surrogate pair in UTF-16
    {"mixed with blanks", "\xC3\xBC \xE2\x9C\x93 x"},    // ü ✓ x
    {"empty", ""},
};

TEST(PathText, TextBecomesThePathItNames) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(path_from_utf8(c.text), from_u8(c.text));
    EXPECT_EQ(path_from_utf8(c.text).empty(), c.text.empty());
  }
}

TEST(PathText, APathBecomesItsText) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_from_path(from_u8(c.text)), c.text);
    EXPECT_EQ(utf8_from_path(path_from_utf8(c.text)), c.text);
  }
}

TEST(PathText, SeparatorsAndPartsSurvive) {
  const fs::path joined = path_from_utf8("data") / path_from_utf8("\xE6\x95\xB0\xE6\x8D\xAE") / "cloud";
  EXPECT_EQ(utf8_from_path(joined.filename()), "cloud");
  EXPECT_EQ(utf8_from_path(joined.parent_path().filename()), "\xE6\x95\xB0\xE6\x8D\xAE");
  EXPECT_EQ(utf8_from_path(path_from_utf8("a/b.txt").filename()), "b.txt");
  EXPECT_EQ(utf8_from_path(path_from_utf8("a/\xC3\xBC.txt").extension()), ".txt");
}

TEST(PathText, AFolderMadeFromTextIsListedUnderTheSameText) {
  const fs::path root = fs::temp_directory_path() / ("mb-path-text-" + std::to_string(std::random_device{}()));
  fs::remove_all(root);
  for (const auto& c : kCases) {
    if (c.text.empty()) continue;
    SCOPED_TRACE(c.name);
    fs::create_directories(root);
    const fs::path folder = root / path_from_utf8(c.text);
    ASSERT_TRUE(fs::create_directory(folder));
    std::ofstream(folder / "file") << "kept";  // closed at the end of the statement
    std::vector<std::string> listed;
    for (const auto& entry : fs::directory_iterator(root)) listed.push_back(utf8_from_path(entry.path().filename()));
    EXPECT_EQ(listed, std::vector<std::string>{c.text});
    {
      std::ifstream in(path_from_utf8(utf8_from_path(folder)) / "file");
      std::string read;
      in >> read;
      EXPECT_EQ(read, "kept");
    }
    fs::remove_all(root);
  }
}

}  // namespace
}  // namespace mb
