/*
 * Feeds well-formed and malformed byte strings to the counting, checking and replacing functions
 * and requires their answers to agree.
 */
#include "shared/utf8.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace mb::utf8 {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(Utf8, ChecksCountsAndReplacesEachBadSequence) {
  // The number of replacements follows the longest valid prefix. E2 82 is a good start cut short,
  // so both bytes share one. After E0 the second byte must be at least A0, so in E0 80 AF the E0
  // is replaced alone, then 80 and AF each as a stray byte: three in all.
  const struct {
    std::string bytes;
    std::optional<std::size_t> code_points;
    std::string lossy;
  } cases[] = {
      {"", 0, ""},
      {"plain", 5, "plain"},
      {"\xC3\xA9", 1, "\xC3\xA9"},
      {"\xF0\x9F\x98\x80", 1, "\xF0\x9F\x98\x80"},
      {"\xF4\x8F\xBF\xBF", 1, "\xF4\x8F\xBF\xBF"},                          // U+10FFFF, the last one
      {"a\xFFz", std::nullopt, "a" + kReplacement + "z"},
      {"\xE2\x82", std::nullopt, kReplacement},                               // truncated: one replacement
      {"\xC0\xAF", std::nullopt, kReplacement + kReplacement},                // overlong
      {"\xE0\x80\xAF", std::nullopt, kReplacement + kReplacement + kReplacement},
      {"\xED\xA0\x80", std::nullopt, kReplacement + kReplacement + kReplacement},  // surrogate
      {"\xF4\x90\x80\x80", std::nullopt, kReplacement + kReplacement + kReplacement + kReplacement},
      {"\x80", std::nullopt, kReplacement},                                    // a lone continuation byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(code_points(c.bytes), c.code_points);
    EXPECT_EQ(valid(c.bytes), c.code_points.has_value());
    EXPECT_EQ(lossy(c.bytes), c.lossy);
    // Holds for malformed input too, since the replacement is itself well-formed UTF-8.
    EXPECT_TRUE(valid(lossy(c.bytes)));
  }
}

}  // namespace
}  // namespace mb::utf8
