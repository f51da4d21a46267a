/*
 * Runs one table of inputs through the three decoding policies, then checks the encoder's exact
 * output and that decoding restores what was encoded.
 */
#include "shared/percent.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace mb::url {
namespace {

// An empty optional, distinct from the empty string that "" decodes to.
const std::optional<std::string> kRefused;

// One input, what each policy makes of it.
struct Case {
  std::string in;
  std::optional<std::string> strict_path;
  std::optional<std::string> strict_form;
  std::string lenient;
};

TEST(PercentDecode, EachPolicyOnTheSameInputs) {
  const std::string nul(1, '\0');
  // In "%%41" the first "%" is followed by "%4", which is not two hex digits. Lenient decoding
  // keeps that "%" and moves on by one byte, so the "%41" after it still becomes "A".
  const Case cases[] = {
      {"", "", "", ""},
      {"plain", "plain", "plain", "plain"},
      {"a%20b", "a b", "a b", "a b"},
      {"%2F%2f", "//", "//", "//"},
      {"%41%42", "AB", "AB", "AB"},
      {"%C3%BC", "\xC3\xBC", "\xC3\xBC", "\xC3\xBC"},
      {"%FF", "\xFF", "\xFF", "\xFF"},  // bytes, not text: UTF-8 is the caller's check
      {"a+b", "a+b", "a b", "a+b"},
      {"%2B", "+", "+", "+"},  // an escaped "+" is never a space
      {"%", kRefused, kRefused, "%"},
      {"100%", kRefused, kRefused, "100%"},
      {"%4", kRefused, kRefused, "%4"},
      {"%zz%4", kRefused, kRefused, "%zz%4"},
      {"%%41", kRefused, kRefused, "%A"},
      {"%00", kRefused, kRefused, nul},
      {"a" + nul, kRefused, kRefused, "a" + nul},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(percent_decode(c.in, kStrictPath), c.strict_path);
    EXPECT_EQ(percent_decode(c.in, kStrictForm), c.strict_form);
    EXPECT_EQ(percent_decode(c.in, kLenient), c.lenient);
    EXPECT_EQ(percent_decode_lenient(c.in), c.lenient);
  }
}

TEST(PercentEncode, KeepsUnreservedBytesAndRoundTrips) {
  EXPECT_EQ(percent_encode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(percent_encode("a b+c/d?e=f&g"), "a%20b%2Bc%2Fd%3Fe%3Df%26g");
  EXPECT_EQ(percent_encode("openid email profile"), "openid%20email%20profile");
  EXPECT_EQ(percent_encode("\xC3\xA9\xFF"), "%C3%A9%FF");
  // Starts at 1 because kStrictForm refuses NUL, even when escaped as "%00".
  const std::string every_byte = [] {
    std::string s;
    for (int b = 1; b < 256; ++b) s += static_cast<char>(b);
    return s;
  }();
  // This policy turns a bare "+" into a space, so the round trip holds only while the encoder
  // writes "+" as "%2B".
  EXPECT_EQ(percent_decode(percent_encode(every_byte), kStrictForm), every_byte);
}

}  // namespace
}  // namespace mb::url
