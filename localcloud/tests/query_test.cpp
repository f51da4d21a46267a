/*
 * Exercises query parsing, matching and execution on documents held in memory, with no server or
 * database behind them. Query literals go through parse_query, and the resulting Query is asked
 * either for a verdict on one document with matches or for an ordered, limited list with run.
 * Lists are compared by document id, so order counts as much as membership. Refusals are checked
 * on parse_query directly, because the query helper turns a refusal into a test failure.
 */
#include "firestore/query.hpp"

#include <gtest/gtest.h>

using namespace lc::firestore;
using nlohmann::json;

namespace {
const std::string kDb = "projects/p/databases/(default)";
const std::string kRoot = kDb + "/documents";

// The path is relative to the documents root, as in "c/x", while parents and reference values in
// the queries use full resource names. All documents get the same update time, so no expected
// order can rest on it.
Document doc(const std::string& path, const char* fields) {
  Document d;
  d.path = path;
  // The result is dereferenced without a check, so fields must be a literal that normalizes; text
  // that is not JSON makes json::parse throw before that.
  d.fields = *normalize_fields(json::parse(fields));
  d.update_us = 1;
  return d;
}

// The default parent selects top-level collections; pass a longer one to query a subcollection.
Query query(const char* structured, const std::string& parent = kRoot) {
  auto q = parse_query(parent, json::parse(structured));
  // ASSERT_TRUE would not compile here, since GoogleTest's fatal checks need a function returning
  // void. The test therefore goes on after a refusal, with the default Query returned below. The
  // status is read only when parsing failed.
  EXPECT_TRUE(q.ok()) << structured << ": " << (q.ok() ? "" : q.status().message);
  return q.ok() ? *q : Query{};
}

// Keeps the order of its input, so run's result can be compared as a list: "m/c" becomes "c".
std::vector<std::string> ids(const std::vector<Document>& docs) {
  std::vector<std::string> out;
  for (const auto& d : docs) out.push_back(document_id(d.path));
  return out;
}
}  // namespace

TEST(QueryMatch, FieldFiltersFollowServiceSemantics) {
  // One field for each kind of value that comparisons treat apart: number, string, null, a mixed
  // array and NaN. No field is called "missing", which the cases use for an absent one.
  const auto d = doc("c/x", R"({"n":{"integerValue":"5"},"s":{"stringValue":"b"},"nul":{"nullValue":null},
      "tags":{"arrayValue":{"values":[{"stringValue":"a"},{"integerValue":"1"}]}},"nan":{"doubleValue":"NaN"}})");
  // Numbers compare by value across types, so integer 5 equals 5.0, but a range never crosses
  // types: 5 is not less than "z". Null and absent fields fail NOT_EQUAL, and null fails NOT_IN
  // too, even though they differ from the operand. NaN is not less than 1. ARRAY_CONTAINS on the
  // string "b" is false, because only arrays have elements to search.
  const struct {
    const char* filter;
    bool matches;
  } cases[] = {
      {R"({"fieldFilter":{"field":{"fieldPath":"n"},"op":"EQUAL","value":{"doubleValue":5.0}}})", true},
      {R"({"fieldFilter":{"field":{"fieldPath":"n"},"op":"GREATER_THAN_OR_EQUAL","value":{"integerValue":"5"}}})", true},
      {R"({"fieldFilter":{"field":{"fieldPath":"n"},"op":"GREATER_THAN","value":{"integerValue":"5"}}})", false},
      {R"({"fieldFilter":{"field":{"fieldPath":"n"},"op":"LESS_THAN","value":{"stringValue":"z"}}})", false},
      {R"({"fieldFilter":{"field":{"fieldPath":"s"},"op":"GREATER_THAN_OR_EQUAL","value":{"stringValue":"a"}}})", true},
      {R"({"fieldFilter":{"field":{"fieldPath":"missing"},"op":"NOT_EQUAL","value":{"integerValue":"1"}}})", false},
      {R"({"fieldFilter":{"field":{"fieldPath":"nul"},"op":"NOT_EQUAL","value":{"integerValue":"1"}}})", false},
      {R"({"fieldFilter":{"field":{"fieldPath":"n"},"op":"NOT_EQUAL","value":{"integerValue":"1"}}})", true},
      {R"({"fieldFilter":{"field":{"fieldPath":"tags"},"op":"ARRAY_CONTAINS","value":{"doubleValue":1}}})", true},
      {R"({"fieldFilter":{"field":{"fieldPath":"tags"},"op":"ARRAY_CONTAINS","value":{"stringValue":"b"}}})", false},
      {R"({"fieldFilter":{"field":{"fieldPath":"s"},"op":"ARRAY_CONTAINS","value":{"stringValue":"b"}}})", false},
      {R"({"fieldFilter":{"field":{"fieldPath":"tags"},"op":"ARRAY_CONTAINS_ANY","value":{"arrayValue":{"values":[{"stringValue":"q"},{"stringValue":"a"}]}}}})", true},
      {R"({"fieldFilter":{"field":{"fieldPath":"s"},"op":"IN","value":{"arrayValue":{"values":[{"stringValue":"a"},{"stringValue":"b"}]}}}})", true},
      {R"({"fieldFilter":{"field":{"fieldPath":"s"},"op":"NOT_IN","value":{"arrayValue":{"values":[{"stringValue":"a"}]}}}})", true},
      {R"({"fieldFilter":{"field":{"fieldPath":"nul"},"op":"NOT_IN","value":{"arrayValue":{"values":[{"stringValue":"a"}]}}}})", false},
      {R"({"fieldFilter":{"field":{"fieldPath":"nan"},"op":"LESS_THAN","value":{"integerValue":"1"}}})", false},
      {R"({"unaryFilter":{"field":{"fieldPath":"nul"},"op":"IS_NULL"}})", true},
      {R"({"unaryFilter":{"field":{"fieldPath":"nan"},"op":"IS_NAN"}})", true},
      {R"({"unaryFilter":{"field":{"fieldPath":"missing"},"op":"IS_NOT_NULL"}})", false},
      {R"({"fieldFilter":{"field":{"fieldPath":"__name__"},"op":"IN","value":{"arrayValue":{"values":[{"referenceValue":"projects/p/databases/(default)/documents/c/x"}]}}}})", true},
      {R"({"compositeFilter":{"op":"AND","filters":[
          {"fieldFilter":{"field":{"fieldPath":"n"},"op":"EQUAL","value":{"integerValue":"5"}}},
          {"fieldFilter":{"field":{"fieldPath":"s"},"op":"EQUAL","value":{"stringValue":"x"}}}]}})", false},
      {R"({"compositeFilter":{"op":"OR","filters":[
          {"fieldFilter":{"field":{"fieldPath":"n"},"op":"EQUAL","value":{"integerValue":"5"}}},
          {"fieldFilter":{"field":{"fieldPath":"s"},"op":"EQUAL","value":{"stringValue":"x"}}}]}})", true},
  };
  for (const auto& c : cases) {
    // The queried collection is the one d lives in, so a false result comes from the filter and
    // not from the scope.
    auto q = query((std::string(R"({"from":[{"collectionId":"c"}],"where":)") + c.filter + "}").c_str());
    EXPECT_EQ(q.matches(d), c.matches) << c.filter;
  }
}

TEST(QueryMatch, OrderByFieldMustExistAndScopeIsOneCollection) {
  // The parent narrows the scope to users/u1/tasks. There is no where clause, so what the checks
  // below refuse is refused by the scope or by the ordering alone.
  auto q = query(R"({"from":[{"collectionId":"tasks"}],"orderBy":[{"field":{"fieldPath":"createdAt"},"direction":"DESCENDING"}]})",
                 kRoot + "/users/u1");
  EXPECT_TRUE(q.matches(doc("users/u1/tasks/t", R"({"createdAt":{"integerValue":"1"}})")));
  // A document without the ordered field has no place in the order and is left out, not sorted
  // first or last.
  EXPECT_FALSE(q.matches(doc("users/u1/tasks/t", R"({"title":{"stringValue":"x"}})")));
  EXPECT_FALSE(q.matches(doc("users/u2/tasks/t", R"({"createdAt":{"integerValue":"1"}})")));
  // The path begins with the queried collection's path but lies in the nested collection sub, so
  // comparing prefixes alone would not be enough.
  EXPECT_FALSE(q.matches(doc("users/u1/tasks/t/sub/s", R"({"createdAt":{"integerValue":"1"}})")));
}

TEST(QueryRun, OrdersLimitsAndBreaksTiesByName) {
  // b stands before a although both hold t = 2, so a sort that merely kept input order for ties
  // would fail the ascending cases. e has no t and must drop out whenever t is ordered or
  // filtered.
  std::vector<Document> docs = {
      doc("m/b", R"({"t":{"integerValue":"2"}})"), doc("m/a", R"({"t":{"integerValue":"2"}})"),
      doc("m/c", R"({"t":{"integerValue":"3"}})"), doc("m/d", R"({"t":{"integerValue":"1"}})"),
      doc("m/e", R"({"other":{"integerValue":"1"}})"),
  };
  // The implied tie-break on the name takes the direction of the last orderBy entry. Descending
  // gives c (3), then b before a (both 2), and the limit of 3 cuts off d (1).
  auto desc = query(R"({"from":[{"collectionId":"m"}],"orderBy":[{"field":{"fieldPath":"t"},"direction":"DESCENDING"}],"limit":3})");
  EXPECT_EQ(ids(desc.run(docs)), (std::vector<std::string>{"c", "b", "a"}));
  // limitToLast arrives reversed: ascending by t becomes descending by t and name.
  auto last = query(R"({"from":[{"collectionId":"m"}],"orderBy":[{"field":{"fieldPath":"t"},"direction":"DESCENDING"},
      {"field":{"fieldPath":"__name__"},"direction":"DESCENDING"}],"limit":2})");
  EXPECT_EQ(ids(last.run(docs)), (std::vector<std::string>{"c", "b"}));
  // With only an equality filter the order is by ascending name. The limit applies after sorting:
  // b comes first in the input, yet a is the one kept.
  auto code = query(R"({"from":[{"collectionId":"m"}],"where":{"fieldFilter":{"field":{"fieldPath":"t"},"op":"EQUAL","value":{"integerValue":"2"}}},"limit":1})");
  EXPECT_EQ(ids(code.run(docs)), (std::vector<std::string>{"a"}));
  // An inequality without orderBy sorts by its own field, then by name, both ascending: a (2), b
  // (2), c (3). d fails the range and e has no t.
  auto ge = query(R"({"from":[{"collectionId":"m"}],"where":{"fieldFilter":{"field":{"fieldPath":"t"},"op":"GREATER_THAN_OR_EQUAL","value":{"integerValue":"2"}}}})");
  EXPECT_EQ(ids(ge.run(docs)), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(QueryRun, Cursors) {
  std::vector<Document> docs;
  // Each id equals its t value, so the expected ids below can be read as cursor positions.
  for (int i = 1; i <= 5; ++i)
    docs.push_back(doc("m/" + std::to_string(i), ("{\"t\":{\"integerValue\":\"" + std::to_string(i) + "\"}}").c_str()));
  // With before set to false, a start cursor begins after the matching position and an end cursor
  // stops after it. Of 1 to 5, startAt 2 therefore skips 2 and endAt 4 still includes 4.
  auto q = query(R"({"from":[{"collectionId":"m"}],"orderBy":[{"field":{"fieldPath":"t"}}],
      "startAt":{"values":[{"integerValue":"2"}],"before":false},"endAt":{"values":[{"integerValue":"4"}],"before":false}})");
  EXPECT_EQ(ids(q.run(docs)), (std::vector<std::string>{"3", "4"}));
}

TEST(QueryParse, RefusesBadQueries) {
  // Every entry is valid JSON, so the refusal has to come from parse_query and not from the JSON
  // parser. They cover a missing or empty from, a slash in a collection id, an unknown operator,
  // operands of the wrong type, bad limits, an empty field path and a composite filter with
  // nothing in it.
  const char* bad[] = {
      R"({})",
      R"({"from":[]})",
      R"({"from":[{"collectionId":"a/b"}]})",
      R"({"from":[{"collectionId":"a"}],"where":{"fieldFilter":{"field":{"fieldPath":"x"},"op":"LIKE","value":{"integerValue":"1"}}}})",
      R"({"from":[{"collectionId":"a"}],"where":{"fieldFilter":{"field":{"fieldPath":"x"},"op":"IN","value":{"integerValue":"1"}}}})",
      R"({"from":[{"collectionId":"a"}],"where":{"fieldFilter":{"field":{"fieldPath":"__name__"},"op":"EQUAL","value":{"stringValue":"x"}}}})",
      R"({"from":[{"collectionId":"a"}],"limit":-1})",
      R"({"from":[{"collectionId":"a"}],"limit":"5"})",
      R"({"from":[{"collectionId":"a"}],"orderBy":[{"field":{"fieldPath":""}}]})",
      R"({"from":[{"collectionId":"a"}],"where":{"compositeFilter":{"op":"AND","filters":[]}}})",
  };
  for (const char* text : bad) {
    EXPECT_FALSE(parse_query(kRoot, json::parse(text)).ok()) << text;
  }
  // This parent ends at the collection users. Collections hang off the root or a document, so it
  // cannot have a collection "a" beneath it.
  EXPECT_FALSE(parse_query(kDb + "/documents/users", json::parse(R"({"from":[{"collectionId":"a"}]})")).ok());
}

namespace {
// The value is spliced in as raw JSON and must be a complete typed value such as
// {"integerValue":"1"}. Field and operator are put between quotes without escaping, so they must
// not contain quotes or backslashes.
std::string field_filter(const char* field, const char* op, const char* value) {
  return std::string(R"({"fieldFilter":{"field":{"fieldPath":")") + field + R"("},"op":")" + op + R"(","value":)" +
         value + "}}";
}
// Fixed to the top-level collection c, so documents meant to match need paths of the form "c/id".
std::string where_query(const std::string& filter) {
  return std::string(R"({"from":[{"collectionId":"c"}],"where":)") + filter + "}";
}
}  // namespace

TEST(QueryMatch, MembershipListsHoldArraysAndNeverMatchNullOrNan) {
  const auto d = doc("c/x", R"({"zip":{"arrayValue":{"values":[{"integerValue":"98101"},{"integerValue":"98102"}]}},
      "nul":{"nullValue":null},"nan":{"doubleValue":"NaN"},
      "tags":{"arrayValue":{"values":[{"nullValue":null},{"doubleValue":"NaN"}]}}})");
  // Holds the bare number 98101 and, as its second element, the array [98101, 98102]. IN compares
  // the whole field with each element, so zip matches through the second one; its own elements
  // play no part.
  const char* zip_list = R"({"arrayValue":{"values":[{"integerValue":"98101"},
      {"arrayValue":{"values":[{"integerValue":"98101"},{"integerValue":"98102"}]}}]}})";
  // Both values also occur in d, alone and inside tags, so the false results below come from the
  // rule for membership and not from a lack of equal values.
  const char* null_nan = R"({"arrayValue":{"values":[{"nullValue":null},{"doubleValue":"NaN"}]}})";
  const struct {
    std::string filter;
    bool matches;
  } cases[] = {
      {field_filter("zip", "IN", zip_list), true},
      {field_filter("zip", "NOT_IN", zip_list), false},
      {field_filter("zip", "NOT_IN", R"({"arrayValue":{"values":[{"arrayValue":{"values":[{"integerValue":"1"}]}}]}})"), true},
      {field_filter("nul", "IN", null_nan), false},
      {field_filter("nan", "IN", null_nan), false},
      {field_filter("tags", "ARRAY_CONTAINS_ANY", null_nan), false},
      // Equality and NOT_IN keep their meaning for null and NaN.
      {field_filter("nul", "EQUAL", R"({"nullValue":null})"), true},
      {field_filter("nan", "NOT_IN", null_nan), false},
  };
  for (const auto& c : cases) EXPECT_EQ(query(where_query(c.filter).c_str()).matches(d), c.matches) << c.filter;
}

TEST(QueryMatch, VectorsCompareByLengthThenElementsAndOnlyWithVectors) {
  // A vector travels as a map whose __type__ entry marks it, with the numbers in an array under
  // value. It has to be told apart from the plain map and the plain array added below.
  auto vector = [](std::initializer_list<int> xs) {
    json values = json::array();
    // The double braces make each element an object with one key; a single pair would become a
    // two-element array in nlohmann's initializer rules.
    for (int x : xs) values.push_back({{"doubleValue", x}});
    return json{{"mapValue", {{"fields", {{"__type__", {{"stringValue", "__vector__"}}},
                                          {"value", {{"arrayValue", {{"values", values}}}}}}}}}};
  };
  std::vector<Document> docs;
  // Fields are assigned directly and do not pass through normalize_fields, so v must already be in
  // the form that the comparison code reads.
  auto add = [&](const char* id, const json& v) {
    Document d;
    d.path = std::string("c/") + id;
    d.fields = {{"v", v}};
    docs.push_back(d);
  };
  add("long", vector({1, 1, 1}));
  add("short-big", vector({9}));
  add("short-small", vector({2}));
  add("map", json{{"mapValue", {{"fields", {{"a", {{"integerValue", "1"}}}}}}}});
  add("array", json{{"arrayValue", {{"values", {{{"integerValue", "1"}}}}}}});
  // Length decides before the elements do: [1,1,1] is greater than [5] because 3 elements outrank
  // 1, while [9] passes and [2] fails on the element. The map and the array are dropped, since a
  // range only compares values of the same type.
  const std::string over = field_filter("v", "GREATER_THAN", vector({5}).dump().c_str());
  EXPECT_EQ(ids(query(where_query(over).c_str()).run(docs)), (std::vector<std::string>{"short-big", "long"}));
  // Without a filter all types stay in, and the order across types shows: arrays, then vectors,
  // then other maps.
  auto ordered = query(R"({"from":[{"collectionId":"c"}],"orderBy":[{"field":{"fieldPath":"v"}}]})");
  EXPECT_EQ(ids(ordered.run(docs)), (std::vector<std::string>{"array", "short-small", "short-big", "long", "map"}));
}

TEST(QueryRun, NumericIdsFilterInTheOrderTheySort) {
  std::vector<Document> docs;
  // Inserted out of order, with 10 next to one-digit numbers, because text order would put
  // __id10__ before __id2__.
  for (const char* id : {"__id10__", "__id-3__", "__id9__", "a", "__id2__"}) docs.push_back(doc(std::string("c/") + id, "{}"));
  auto all = query(R"({"from":[{"collectionId":"c"}]})");
  // Numeric ids sort by their number, negatives included, and come before ordinary ids such as
  // "a".
  EXPECT_EQ(ids(all.run(docs)), (std::vector<std::string>{"__id-3__", "__id2__", "__id9__", "__id10__", "a"}));
  const std::string ref = "{\"referenceValue\":\"" + kRoot + "/c/__id9__\"}";
  // The filter must use the same comparison as the sort. Compared as text, __id10__ would fall
  // below __id9__ and be lost from the result.
  auto after = query(where_query(field_filter("__name__", "GREATER_THAN", ref.c_str())).c_str());
  EXPECT_EQ(ids(after.run(docs)), (std::vector<std::string>{"__id10__", "a"}));
}

TEST(QueryParse, RefusesWhatTheServiceRefusesWithItsMessages) {
  // References need the full resource name, not the short path that doc takes.
  const std::string key = "{\"referenceValue\":\"" + kRoot + "/c/d\"}";
  // Messages are compared in full, so rewording one in the parser breaks this test. The first case
  // orders by a after __name__, which can't have an effect because names are unique. The second
  // pairs a NOT_EQUAL on a with an equality on the key.
  const struct {
    std::string query;
    std::string message;
  } cases[] = {
      {R"({"from":[{"collectionId":"c"}],"where":)" + field_filter("a", "GREATER_THAN", R"({"integerValue":"1"})") +
           R"(,"orderBy":[{"field":{"fieldPath":"__name__"}},{"field":{"fieldPath":"a"}}]})",
       "order by clause cannot contain more fields after the key"},
      {where_query(R"({"compositeFilter":{"op":"AND","filters":[)" +
                   field_filter("a", "NOT_EQUAL", R"({"integerValue":"1"})") + "," +
                   field_filter("__name__", "EQUAL", key.c_str()) + "]}}"),
       "Equality on key is not allowed if there are other inequality fields and key does not appear in inequalities."},
      {R"({"from":[{"collectionId":"__secret__"}]})", "Resource id \"__secret__\" is invalid because it is reserved."},
  };
  for (const auto& c : cases) {
    auto q = parse_query(kRoot, json::parse(c.query));
    // Fatal, so that the status is read only from a result that holds an error.
    ASSERT_FALSE(q.ok()) << c.query;
    EXPECT_EQ(q.status().code, Code::InvalidArgument);
    EXPECT_EQ(q.status().message, c.message);
  }
  // The key may be compared for equality when it is also among the inequalities.
  EXPECT_TRUE(parse_query(kRoot, json::parse(where_query(
      R"({"compositeFilter":{"op":"AND","filters":[)" + field_filter("a", "NOT_EQUAL", R"({"integerValue":"1"})") + "," +
      field_filter("__name__", "EQUAL", key.c_str()) + "," + field_filter("__name__", "GREATER_THAN", key.c_str()) +
      "]}}"))).ok());
  // Ids with double underscores at both ends are reserved, as __secret__ shows above, but the
  // numeric form __id12__ is exempt.
  EXPECT_TRUE(parse_query(kRoot, json::parse(R"({"from":[{"collectionId":"__id12__"}]})")).ok());
}

// `!= null` and `!= NaN` arrive as IS_NOT_NULL / IS_NOT_NAN and order by their
// field like any inequality, so a cursor may carry a value for it (the SDK's
// aggregations send only the explicit orderBy).
TEST(QueryRun, NotNullAndNotNanOrderByTheirFieldBeforeTheName) {
  // t ties for all but e, so x decides among the rest, and a and b tie on x as well, so only the
  // name separates them. Each level of the order is needed to place the cursor.
  std::vector<Document> docs = {
      doc("m/a", R"({"t":{"integerValue":"1"},"x":{"integerValue":"5"}})"),
      doc("m/b", R"({"t":{"integerValue":"1"},"x":{"integerValue":"5"}})"),
      doc("m/c", R"({"t":{"integerValue":"1"},"x":{"integerValue":"3"}})"),
      doc("m/d", R"({"t":{"integerValue":"1"},"x":{"integerValue":"7"}})"),
      doc("m/e", R"({"t":{"integerValue":"0"},"x":{"integerValue":"9"}})"),
  };
  for (const std::string op : {"IS_NOT_NULL", "IS_NOT_NAN"}) {
    // The cursor carries three values, for t, x and the name, though orderBy lists only t. The
    // parser has to add x and the name itself, or the values would not line up with the order.
    const std::string text = R"({"from":[{"collectionId":"m"}],"where":{"unaryFilter":{"field":{"fieldPath":"x"},"op":")" +
                             op + R"("}},"orderBy":[{"field":{"fieldPath":"t"},"direction":"DESCENDING"}],
        "startAt":{"values":[{"integerValue":"1"},{"integerValue":"5"},{"referenceValue":")" + kRoot +
                             R"(/m/b"}],"before":false}})";
    // The added fields inherit the descending direction, giving d (1,7), b (1,5), a (1,5), c
    // (1,3), e (0,9). Starting after b leaves a, c, e.
    auto q = query(text.c_str());
    EXPECT_EQ(ids(q.run(docs)), (std::vector<std::string>{"a", "c", "e"})) << op;
  }
}
