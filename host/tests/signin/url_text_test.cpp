/*
 * Checks two separate steps for text taken from URLs: percent_decode turns escapes into raw bytes
 * without judging them, and utf8_lossy turns bytes into valid UTF-8.
 */
#include "text/url_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace mb::text {
namespace {

const std::string kInvalidChar = "\xEF\xBF\xBD";

TEST(PercentDecode, DecodesEscapesAndKeepsEverythingElse) {
  // "%FF" stays a bare invalid byte at this stage. The NUL result is built with a count because a
  // literal "\0" would make an empty string.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a%20b", "a b"}, {"%2F%2f", "//"}, {"1+2", "1+2"},   {"%zz%4", "%zz%4"}, {"%", "%"},
      {"100%", "100%"}, {"%41%42", "AB"}, {"%FF", "\xFF"}, {"%00", std::string(1, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(percent_decode(c.in), c.out);
  }
}

TEST(Utf8Lossy, ReplacesEachBadSequenceAndKeepsGoodText) {
  // A cut-off but so far valid sequence gets one replacement; bytes that could not begin a valid
  // sequence together get one each, so the three surrogate bytes give three.
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xFFz", "a" + kInvalidChar + "z"},
      {"\xE2\x82", kInvalidChar},                        // truncated sequence: one replacement
      {"\xC0\xAF", kInvalidChar + kInvalidChar},         // overlong
      {"\xED\xA0\x80", kInvalidChar + kInvalidChar + kInvalidChar},  // surrogate
      {"\xF4\x90\x80\x80", kInvalidChar + kInvalidChar + kInvalidChar + kInvalidChar},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(utf8_lossy(c.bytes), c.text);
    EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.bytes)));
    // Text counts as valid exactly when the lossy conversion leaves it unchanged.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text);
  }
}


}  // namespace
}  // namespace mb::text
