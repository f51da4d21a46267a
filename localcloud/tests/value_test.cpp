/*
 * Checks how Firestore values are normalized, ordered and compared, along with the timestamp and
 * base64 conversions. The ordering tests pass their JSON through v first, so compare_values and
 * values_equal see canonical values, as normalize_value returns them. The refusal tests call
 * normalize_value directly because they need its failed result.
 */
#include "firestore/value.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace lc::firestore;
using nlohmann::json;

namespace {
// A refused text fails the test but does not stop it; the caller gets a null JSON value and goes
// on.
json v(const char* text) {
  auto r = normalize_value(json::parse(text));
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.status().message);
  return r.ok() ? *r : json();
}
}  // namespace

// Integers and doubles share one numeric order, with NaN below -Infinity. References compare
// segment by segment: as plain text "a-/b" would come before "a/b", since "-" sorts before "/".
// Arrays compare elements before length, so [1] < [1, null] < [2]. Maps compare a key before its
// value, so {a: 2} < {b: 1}.
TEST(ValueOrder, TypesSortInTheServiceOrder) {
  // One value of each type, in ascending order.
  const std::vector<json> ascending = {
      v(R"({"nullValue":"NULL_VALUE"})"),
      v(R"({"booleanValue":false})"),
      v(R"({"booleanValue":true})"),
      v(R"({"doubleValue":"NaN"})"),
      v(R"({"doubleValue":"-Infinity"})"),
      v(R"({"integerValue":"-5"})"),
      v(R"({"doubleValue":-4.5})"),
      v(R"({"integerValue":"0"})"),
      v(R"({"doubleValue":0.5})"),
      v(R"({"integerValue":"9007199254740993"})"),
      v(R"({"doubleValue":"Infinity"})"),
      v(R"({"timestampValue":"1969-12-31T23:59:59.999999Z"})"),
      v(R"({"timestampValue":"2026-12-15T11:10:09.1Z"})"),
      v(R"({"stringValue":""})"),
      v(R"({"stringValue":"Z"})"),
      v(R"({"stringValue":"a"})"),
      v(R"({"stringValue":"é"})"),
      v(R"({"bytesValue":"AA=="})"),
      v(R"({"bytesValue":"/w=="})"),
      v(R"({"referenceValue":"projects/p/databases/(default)/documents/a/b"})"),
      v(R"({"referenceValue":"projects/p/databases/(default)/documents/a/b/c/d"})"),
      v(R"({"referenceValue":"projects/p/databases/(default)/documents/a-/b"})"),
      v(R"({"geoPointValue":{"latitude":-1,"longitude":5}})"),
      v(R"({"geoPointValue":{"latitude":1,"longitude":0}})"),
      v(R"({"arrayValue":{}})"),
      v(R"({"arrayValue":{"values":[{"integerValue":"1"}]}})"),
      v(R"({"arrayValue":{"values":[{"integerValue":"1"},{"nullValue":null}]}})"),
      v(R"({"arrayValue":{"values":[{"integerValue":"2"}]}})"),
      v(R"({"mapValue":{}})"),
      v(R"({"mapValue":{"fields":{"a":{"integerValue":"2"}}}})"),
      v(R"({"mapValue":{"fields":{"a":{"integerValue":"2"},"b":{"nullValue":null}}}})"),
      v(R"({"mapValue":{"fields":{"b":{"integerValue":"1"}}}})"),
  };
  // Each pair is compared both ways and each value with itself, so the result must be exactly -1,
  // 0 or 1 and change sign when the operands are swapped.
  for (size_t i = 0; i < ascending.size(); ++i) {
    for (size_t j = 0; j < ascending.size(); ++j) {
      const int expected = i < j ? -1 : i > j ? 1 : 0;
      EXPECT_EQ(compare_values(ascending[i], ascending[j]), expected) << ascending[i] << " vs " << ascending[j];
    }
  }
}

TEST(ValueOrder, NumbersCompareAcrossIntegerAndDouble) {
  EXPECT_TRUE(values_equal(v(R"({"integerValue":"1"})"), v(R"({"doubleValue":1.0})")));
  // Unlike the C++ == operator, which says NaN differs from itself.
  EXPECT_TRUE(values_equal(v(R"({"doubleValue":"NaN"})"), v(R"({"doubleValue":"NaN"})")));
  EXPECT_TRUE(values_equal(v(R"({"doubleValue":0})"), v(R"({"doubleValue":"-0"})")));
  // Large integers beyond double precision still order exactly.
  EXPECT_LT(compare_values(v(R"({"integerValue":"9007199254740992"})"), v(R"({"integerValue":"9007199254740993"})")), 0);
  // The integer is 2^53 + 1, which a double cannot hold. Converting it would round to 2^53 and
  // make the two equal.
  EXPECT_LT(compare_values(v(R"({"doubleValue":9007199254740992.0})"), v(R"({"integerValue":"9007199254740993"})")), 0);
  // 1e300 lies far outside the 64-bit range, so converting the double to an integer is no way to
  // compare them.
  EXPECT_GT(compare_values(v(R"({"doubleValue":1e300})"), v(R"({"integerValue":"9223372036854775807"})")), 0);
}

// Integers become strings, timestamps become UTC with six fractional digits (12:11:47+01:00 turns
// into 11:11:47.000000Z), and empty "values" or "fields" members are dropped, so equal values end
// up as equal JSON.
TEST(ValueNormalize, CanonicalForms) {
  EXPECT_EQ(v(R"({"integerValue":42})"), json::parse(R"({"integerValue":"42"})"));
  EXPECT_EQ(v(R"({"nullValue":null})"), json::parse(R"({"nullValue":"NULL_VALUE"})"));
  EXPECT_EQ(v(R"({"timestampValue":"2026-12-15T11:11:47.494000000Z"})"),
            json::parse(R"({"timestampValue":"2026-12-15T11:11:47.494000Z"})"));
  EXPECT_EQ(v(R"({"timestampValue":"2026-12-15T12:11:47+01:00"})"),
            json::parse(R"({"timestampValue":"2026-12-15T11:11:47.000000Z"})"));
  EXPECT_EQ(v(R"({"arrayValue":{"values":[]}})"), json::parse(R"({"arrayValue":{}})"));
  EXPECT_EQ(v(R"({"mapValue":{"fields":{}}})"), json::parse(R"({"mapValue":{}})"));
}

TEST(ValueNormalize, RefusesWrongShapes) {
  // Besides wrong JSON types, these include an integer beyond 64 bits, month 13, a year above
  // 9999, a latitude above 90, an array directly inside an array, and a value with two type keys.
  const char* bad[] = {
      R"({})",
      R"(5)",
      R"({"integerValue":"12x"})",
      R"({"integerValue":"99999999999999999999"})",
      R"({"integerValue":1.5})",
      R"({"booleanValue":"true"})",
      R"({"stringValue":5})",
      R"({"doubleValue":"lots"})",
      R"({"timestampValue":"yesterday"})",
      R"({"timestampValue":"2026-13-01T00:00:00Z"})",
      R"({"timestampValue":"10000-01-01T00:00:00Z"})",
      R"({"bytesValue":"***"})",
      R"({"referenceValue":"users/u1"})",
      R"({"geoPointValue":{"latitude":91,"longitude":0}})",
      R"({"arrayValue":{"values":[{"arrayValue":{}}]}})",
      R"({"arrayValue":{"values":{}}})",
      R"({"mapValue":{"fields":[]}})",
      R"({"stringValue":"a","booleanValue":true})",
      R"({"vectorValue":{}})",
  };
  for (const char* text : bad) {
    auto r = normalize_value(json::parse(text));
    // Stops the test here, because the next line reads the status of a failed result.
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.status().code, Code::InvalidArgument) << text;
  }
}

TEST(ValueNormalize, RefusesDeepNesting) {
  json value = json::parse(R"({"stringValue":"x"})");
  // Each turn wraps the value in one more map, giving kMaxDepth + 2 levels around the string. The
  // exact limit is not pinned down here.
  for (int i = 0; i < kMaxDepth + 2; ++i) value = {{"mapValue", {{"fields", {{"a", value}}}}}};
  EXPECT_FALSE(normalize_value(value).ok());
}

TEST(Timestamp, FormatsAndParsesMicroseconds) {
  // -1 needs rounding down to the second before 1970 with a fraction of 999999; division that
  // truncates toward zero would give second 0. 2000 is a leap year although it is a century, as it
  // divides by 400.
  const struct {
    int64_t micros;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000000Z"},
      {-1, "1969-12-31T23:59:59.999999Z"},
      {1797333106823000, "2026-12-15T11:11:46.823000Z"},
      {951782400000000, "2000-02-29T00:00:00.000000Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_timestamp(c.micros), c.text);
    EXPECT_EQ(parse_timestamp(c.text), c.micros);
  }
  // Digits past the microsecond are cut off, not rounded: .823456789 gives 823456.
  EXPECT_EQ(parse_timestamp("2026-12-15T11:11:46.823456789Z"), 1797333106823456);
  // A dot must be followed by at least one digit, and the date and time must be joined by "T".
  EXPECT_FALSE(parse_timestamp("2026-12-15T11:11:46.Z"));
  EXPECT_FALSE(parse_timestamp("2026-12-15 11:11:46Z"));
}

TEST(Base64, RoundTrips) {
  // Lengths 0 to 3 cover each kind of padding. The last string needs its explicit length because
  // it begins with a NUL byte.
  for (const std::string& s : std::vector<std::string>{"", "a", "ab", "abc", std::string("\0\xff\x10", 3)}) {
    EXPECT_EQ(lc::base64_decode(lc::base64_encode(s)), s);
  }
  // One character carries six bits, too few for a byte.
  EXPECT_FALSE(lc::base64_decode("a"));
}
