// On Windows a name is UTF-16: what cannot be converted either way becomes
// U+FFFD instead of throwing, as the standard library's conversions would.
#include "shared/path_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mb {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

TEST(PathTextWin32, TextThatIsNotUtf8GetsTheReplacementCharacter) {
  struct Case {
    const char* name;
    std::string text;
    std::wstring path;
  };
  const std::vector<Case> cases = {
      {"a byte UTF-8 never uses", "a\xFF" "b", L"a\uFFFDb"},
      {"a sequence cut short at the end", "ab\xC3", L"ab\uFFFD"},
      {"Latin-1", "caf\xE9", L"caf\uFFFD"},
      {"valid around it", "\xC3\xBC\xFF\xC3\xBC", L"\u00FC\uFFFD\u00FC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path made;
    EXPECT_NO_THROW(made = path_from_utf8(c.text));
    EXPECT_EQ(made.native(), c.path);
  }
}

TEST(PathTextWin32, ANameThatIsNotUtf16GetsTheReplacementCharacter) {
  // A lone surrogate: a legal Windows file name that no UTF-8 text spells.
  const std::vector<std::pair<std::wstring, std::string>> cases = {
      {std::wstring{L'a', wchar_t(0xD800), L'b'}, std::string("a") + kReplacement + "b"},
      {std::wstring{wchar_t(0xDC00)}, kReplacement},
      {std::wstring{L'x', wchar_t(0xD83D)}, std::string("x") + kReplacement},
  };
  for (const auto& [wide, text] : cases) {
    std::string got;
    EXPECT_NO_THROW(got = utf8_from_path(std::filesystem::path(wide)));
    EXPECT_EQ(got, text);
  }
}

}  // namespace
}  // namespace mb
