// On Linux a name is bytes: text that is not UTF-8 names the file those
// bytes name, and a path reads back as the same bytes.
#include "shared/path_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mb {
namespace {

TEST(PathTextPosix, BytesThatAreNotUtf8AreKeptAsTheyAre) {
  const std::vector<std::string> cases = {
      "a\xFF" "b",           // a byte UTF-8 never uses
      "\xC3",                // a sequence cut short
      "\xC0\xAF",            // an overlong "/"
      "\xED\xA0\x80",        // an encoded surrogate
      "caf\xE9",             // Latin-1
  };
  for (const auto& text : cases) {
    EXPECT_EQ(path_from_utf8(text).native(), text);
    EXPECT_EQ(utf8_from_path(std::filesystem::path(text)), text);
  }
}

}  // namespace
}  // namespace mb
