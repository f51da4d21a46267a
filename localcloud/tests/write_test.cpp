/*
 * Tests parsing and applying Firestore writes as plain functions on JSON, with no database behind
 * them. JSON text becomes a Write through parse_write, and apply_write combines it with the stored
 * document, or none, and a commit time in microseconds. The outcome is the new document with its
 * transform results, or a status code. Stored documents are created at 50 and by default updated
 * at 100, while writes commit at 200, so each timestamp in a result shows where it came from.
 */
#include "firestore/write.hpp"

#include <gtest/gtest.h>

using namespace lc::firestore;
using nlohmann::json;

namespace {
const std::string kName = "projects/p/databases/(default)/documents/users/u1";

// For text that has to parse. A failure is reported with the text and message, and an empty Write
// lets the test go on; tests of refusals call parse_write directly.
Write write(const std::string& text) {
  auto w = parse_write(json::parse(text));
  EXPECT_TRUE(w.ok()) << text << ": " << (w.ok() ? "" : w.status().message);
  return w.ok() ? *w : Write{};
}

// The path is relative to the database and names the same document as kName. The fields must be
// valid, because the normalized result is dereferenced unchecked.
Document stored(const char* fields, int64_t update_us = 100) {
  Document d;
  d.path = "users/u1";
  d.fields = *normalize_fields(json::parse(fields));
  d.create_us = 50;
  d.update_us = update_us;
  return d;
}
}  // namespace

TEST(FieldMask, MergesOnlyMaskedPathsAndDeletesMaskedAbsentOnes) {
  // "a" and "m.x" are in both mask and update, so they are set. "gone" and "m.old" are only in the
  // mask, so they are deleted. "keep" and "m.stay" are outside the mask and survive, which shows
  // that a nested path does not replace the whole map.
  auto w = write(R"({"update":{"name":")" + kName + R"(","fields":{
      "a":{"integerValue":"1"},"m":{"mapValue":{"fields":{"x":{"integerValue":"9"}}}}}},
      "updateMask":{"fieldPaths":["a","m.x","gone","m.old"]}})");
  auto out = apply_write(stored(R"({"keep":{"booleanValue":true},"gone":{"integerValue":"3"},
      "m":{"mapValue":{"fields":{"old":{"integerValue":"1"},"stay":{"integerValue":"2"}}}}})"), w, 200);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->after->fields, json::parse(R"({"a":{"integerValue":"1"},"keep":{"booleanValue":true},
      "m":{"mapValue":{"fields":{"stay":{"integerValue":"2"},"x":{"integerValue":"9"}}}}})"));
  // An update keeps the creation time and takes the commit time as its update time.
  EXPECT_EQ(out->after->create_us, 50);
  EXPECT_EQ(out->after->update_us, 200);
}

TEST(FieldMask, EmptyMaskWithTransformsKeepsTheDocument) {
  // A mask that is present but empty selects no field, so the update's missing fields delete
  // nothing: "n" stays and only the transform acts, removing both copies of "a".
  auto w = write(R"({"update":{"name":")" + kName + R"("},"updateMask":{"fieldPaths":[]},
      "updateTransforms":[{"fieldPath":"tags","removeAllFromArray":{"values":[{"stringValue":"a"}]}}],
      "currentDocument":{"exists":true}})");
  auto out = apply_write(stored(R"({"n":{"integerValue":"1"},"tags":{"arrayValue":{"values":[{"stringValue":"a"},{"stringValue":"b"},{"stringValue":"a"}]}}})"), w, 200);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->after->fields,
            json::parse(R"({"n":{"integerValue":"1"},"tags":{"arrayValue":{"values":[{"stringValue":"b"}]}}})"));
}

TEST(Transforms, ComputeResultsInOrder) {
  // Numbers: 5 plus 2 stays an integer, while adding 0.5 gives a double. A string or an absent
  // field counts as nothing, so the operand is the result. The largest 64-bit integer plus 1 stays
  // at the largest. The minimum of integer 5 and double 9 comes back as double 5.0, and NaN wins
  // both maximum and minimum.
  const struct {
    const char* before;
    const char* transform;
    const char* result;
  } cases[] = {
      {R"({"n":{"integerValue":"5"}})", R"({"fieldPath":"n","increment":{"integerValue":"2"}})", R"({"integerValue":"7"})"},
      {R"({"n":{"integerValue":"5"}})", R"({"fieldPath":"n","increment":{"doubleValue":0.5}})", R"({"doubleValue":5.5})"},
      {R"({"n":{"stringValue":"x"}})", R"({"fieldPath":"n","increment":{"integerValue":"2"}})", R"({"integerValue":"2"})"},
      {R"({})", R"({"fieldPath":"a.b","increment":{"integerValue":"3"}})", R"({"integerValue":"3"})"},
      {R"({"n":{"integerValue":"9223372036854775807"}})", R"({"fieldPath":"n","increment":{"integerValue":"1"}})",
       R"({"integerValue":"9223372036854775807"})"},
      {R"({"n":{"integerValue":"5"}})", R"({"fieldPath":"n","maximum":{"integerValue":"9"}})", R"({"integerValue":"9"})"},
      {R"({"n":{"integerValue":"5"}})", R"({"fieldPath":"n","minimum":{"doubleValue":9}})", R"({"doubleValue":5.0})"},
      {R"({"n":{"integerValue":"5"}})", R"({"fieldPath":"n","maximum":{"doubleValue":"NaN"}})", R"({"doubleValue":"NaN"})"},
      {R"({"n":{"doubleValue":"NaN"}})", R"({"fieldPath":"n","maximum":{"integerValue":"3"}})", R"({"doubleValue":"NaN"})"},
      {R"({"n":{"doubleValue":"NaN"}})", R"({"fieldPath":"n","minimum":{"integerValue":"3"}})", R"({"doubleValue":"NaN"})"},
      {R"({"p":{"arrayValue":{"values":[{"stringValue":"a"}]}}})",
       R"({"fieldPath":"p","appendMissingElements":{"values":[{"stringValue":"b"},{"stringValue":"a"},{"stringValue":"b"}]}})",
       R"({"arrayValue":{"values":[{"stringValue":"a"},{"stringValue":"b"}]}})"},
      {R"({"p":{"integerValue":"1"}})", R"({"fieldPath":"p","appendMissingElements":{"values":[{"integerValue":"1"}]}})",
       R"({"arrayValue":{"values":[{"integerValue":"1"}]}})"},
      {R"({"p":{"arrayValue":{"values":[{"integerValue":"1"},{"doubleValue":1.0},{"integerValue":"2"}]}}})",
       R"({"fieldPath":"p","removeAllFromArray":{"values":[{"integerValue":"1"}]}})",
       R"({"arrayValue":{"values":[{"integerValue":"2"}]}})"},
      {R"({})", R"({"fieldPath":"t","setToServerValue":"REQUEST_TIME"})", R"({"timestampValue":"1970-01-01T00:00:00.000200Z"})"},
  };
  // For the array cases, a field that is no array counts as an empty one, and "b" given twice is
  // appended once. Equality crosses number types, so removing integer 1 also removes 1.0. The
  // server time is the commit time: 200 microseconds prints as .000200.
  for (const auto& c : cases) {
    // The empty mask leaves the stored fields alone, so any change comes from the transform.
    auto w = write(R"({"update":{"name":")" + kName + R"("},"updateMask":{"fieldPaths":[]},"updateTransforms":[)" +
                   c.transform + "]}");
    auto out = apply_write(stored(c.before), w, 200);
    ASSERT_TRUE(out.ok()) << c.transform;
    ASSERT_EQ(out->transform_results.size(), 1u);
    EXPECT_EQ(out->transform_results[0], json::parse(c.result)) << c.transform;
    // The result must also be stored at the transform's path. For "a.b" on an empty document this
    // means that the parent map was created.
    auto path = parse_field_path(json::parse(c.transform).at("fieldPath").get<std::string>());
    EXPECT_EQ(*get_field(out->after->fields, *path), json::parse(c.result)) << c.transform;
  }
}

TEST(Preconditions, RefuseWithTheCodesClientsRetryOrReport) {
  // The update time of 100 microseconds is what the cases compare with: .000099 is stale, and
  // .000100000 is the same instant written with nine digits. A missing document gives NotFound for
  // exists:true but FailedPrecondition for an update time.
  const auto doc = stored(R"({"n":{"integerValue":"1"}})", 100);
  const struct {
    const char* precondition;
    bool exists;
    Code code;
  } cases[] = {
      {R"({"exists":true})", false, Code::NotFound},
      {R"({"exists":false})", true, Code::AlreadyExists},
      {R"({"updateTime":"1970-01-01T00:00:00.000099Z"})", true, Code::FailedPrecondition},
      {R"({"updateTime":"1970-01-01T00:00:00.000100000Z"})", false, Code::FailedPrecondition},
      {R"({"updateTime":"1970-01-01T00:00:00.000100000Z"})", true, Code::Ok},
      {R"({"exists":true})", true, Code::Ok},
  };
  for (const auto& c : cases) {
    // A verify write carries no new content, so the outcome depends on the precondition alone.
    auto w = write(R"({"verify":")" + kName + R"(","currentDocument":)" + c.precondition + "}");
    auto out = apply_write(c.exists ? std::optional<Document>(doc) : std::nullopt, w, 200);
    EXPECT_EQ(out.ok() ? Code::Ok : out.status().code, c.code) << c.precondition << " exists=" << c.exists;
  }
}

TEST(WriteParse, RefusesMalformedWrites) {
  // In order: no operation, no name, a relative name, a collection instead of a document, a delete
  // that is no string, two operations at once, a non-numeric integer, an empty path segment, a
  // string increment, an unknown server value, two preconditions together, and a transform without
  // field transforms.
  const std::string bad[] = {
      R"({})",
      R"({"update":{}})",
      R"({"update":{"name":"users/u1"}})",
      R"({"update":{"name":"projects/p/databases/(default)/documents/users"}})",
      R"({"delete":5})",
      R"({"update":{"name":")" + kName + R"("},"delete":")" + kName + R"("})",
      R"({"update":{"name":")" + kName + R"(","fields":{"a":{"integerValue":"x"}}}})",
      R"({"update":{"name":")" + kName + R"("},"updateMask":{"fieldPaths":["a..b"]}})",
      R"({"update":{"name":")" + kName + R"("},"updateTransforms":[{"fieldPath":"a","increment":{"stringValue":"1"}}]})",
      R"({"update":{"name":")" + kName + R"("},"updateTransforms":[{"fieldPath":"a","setToServerValue":"NOW"}]})",
      R"({"delete":")" + kName + R"(","currentDocument":{"exists":true,"updateTime":"2020-01-01T00:00:00Z"}})",
      R"({"transform":{"document":")" + kName + R"("}})",
  };
  for (const auto& text : bad) {
    auto w = parse_write(json::parse(text));
    // Stop on an unexpected success, because the status is read next.
    ASSERT_FALSE(w.ok()) << text;
    EXPECT_EQ(w.status().code, Code::InvalidArgument) << text;
  }
}

TEST(FieldPathText, ParsesQuotedSegments) {
  // Segments that are not plain identifiers stand in backticks, and a backslash escapes a backtick
  // inside them. Parsing and printing mirror each other, and "ok_1" needs no quotes. An unclosed
  // quote, a trailing dot and an empty path are refused.
  EXPECT_EQ(*parse_field_path("a.`b-c`.`x\\`y`"), (FieldPath{"a", "b-c", "x`y"}));
  EXPECT_EQ(field_path_string({"a", "b-c", "x`y", "ok_1"}), "a.`b-c`.`x\\`y`.ok_1");
  EXPECT_FALSE(parse_field_path("`open").ok());
  EXPECT_FALSE(parse_field_path("a.").ok());
  EXPECT_FALSE(parse_field_path("").ok());
}

TEST(WriteParse, RefusesReservedIdsButNotNumericOnes) {
  // An id is reserved when it both begins and ends with two underscores, for collections and
  // documents alike; "____" is the shortest such id. Each path has an even number of segments, so
  // its shape cannot be the reason for the refusal.
  for (const char* path : {"__x__/d", "c/__x__", "c/d/____/e"}) {
    auto w = parse_write(json{{"delete", std::string("projects/p/databases/(default)/documents/") + path}});
    ASSERT_FALSE(w.ok()) << path;
    EXPECT_EQ(w.status().code, Code::InvalidArgument);
    EXPECT_NE(w.status().message.find("is invalid because it is reserved"), std::string::npos) << w.status().message;
  }
  // The form __id<number>__ is exempt, negative numbers included. Single underscores, or a double
  // one only at the front, do not reserve an id.
  for (const char* path : {"c/__id42__", "c/__id-7__", "c/_x_", "c/__x"})
    EXPECT_TRUE(parse_write(json{{"delete", std::string("projects/p/databases/(default)/documents/") + path}}).ok())
        << path;
}
