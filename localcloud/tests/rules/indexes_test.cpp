// Which queries need a composite index, whether a declared one serves them,
// and the refusal a query without its index gets.
#include "firestore/indexes.hpp"

#include <gtest/gtest.h>

namespace lc::firestore {
namespace {

using nlohmann::json;

// Builds a filter on one field in the JSON form parse_query reads. The value goes in as it is, so
// it must already carry its type, as S("x") does.
json field_filter(const std::string& field, const std::string& op, json value) {
  return {{"fieldFilter", {{"field", {{"fieldPath", field}}}, {"op", op}, {"value", std::move(value)}}}};
}
json order(const std::string& field, const std::string& direction = "ASCENDING") {
  return {{"field", {{"fieldPath", field}}}, {"direction", direction}};
}
json S(const std::string& s) { return {{"stringValue", s}}; }

// Assembles a full query on "things" from ready-made filters and orders. With no filter, "where"
// is left out; one filter stands there directly; two or more are wrapped in an AND composite. A
// query that does not parse is recorded as a failure and an empty Query comes back, so the rest of
// the table still runs.
Query query(std::vector<json> filters, std::vector<json> orders = {}) {
  // The innermost braces make an object and the pair around it a list, so "from" becomes a list
  // holding one object. Dropping a pair would change the JSON's shape, not merely its look.
  json q = {{"from", {{{"collectionId", "things"}}}}};
  if (filters.size() == 1) q["where"] = filters[0];
  if (filters.size() > 1) q["where"] = {{"compositeFilter", {{"op", "AND"}, {"filters", filters}}}};
  if (!orders.empty()) q["orderBy"] = orders;
  auto parsed = parse_query("projects/p/databases/(default)/documents", q);
  EXPECT_TRUE(parsed) << parsed.status().message;
  return parsed ? *parsed : Query{};
}

// Flattens an index to text such as "a asc, b desc", in the index's own field order, so a table
// row can state its need as one string and a mismatch is easy to read.
std::string shown(const std::optional<CompositeIndex>& index) {
  if (!index) return "none";
  std::string out;
  for (const auto& f : index->fields) {
    out += (out.empty() ? "" : ", ") + f.field;
    out += f.mode == IndexField::Mode::Ascending ? " asc" : f.mode == IndexField::Mode::Descending ? " desc" : " contains";
  }
  return out;
}

TEST(Indexes, WhichQueriesNeedACompositeIndex) {
  struct Case {
    const char* name;
    Query q;
    std::string need;
  };
  // Rows that need "none" use equalities, with or without array-contains, or stay on a single
  // field. The others combine fields: the equality or array-contains field leads and the range or
  // order follows. A range without an order counts as ascending, so a == x with b > y needs "a
  // asc, b asc".
  const Case cases[] = {
      {"one equality", query({field_filter("a", "EQUAL", S("x"))}), "none"},
      {"equalities merge", query({field_filter("a", "EQUAL", S("x")), field_filter("b", "EQUAL", S("y"))}), "none"},
      {"equality and array-contains merge",
       query({field_filter("a", "EQUAL", S("x")), field_filter("tags", "ARRAY_CONTAINS", S("y"))}), "none"},
      {"one range", query({field_filter("day", "GREATER_THAN_OR_EQUAL", S("2026"))}), "none"},
      {"one order, descending", query({}, {order("createdAt", "DESCENDING")}), "none"},
      {"range and order on one field", query({field_filter("a", "LESS_THAN", S("x"))}, {order("a")}), "none"},
      {"by document id", query({}, {order("__name__")}), "none"},
      {"equality, order on another field", query({field_filter("a", "EQUAL", S("x"))}, {order("b", "DESCENDING")}),
       "a asc, b desc"},
      {"equality and range", query({field_filter("a", "EQUAL", S("x")), field_filter("b", "GREATER_THAN", S("y"))}),
       "a asc, b asc"},
      {"array-contains and order", query({field_filter("tags", "ARRAY_CONTAINS", S("x"))}, {order("t", "DESCENDING")}),
       "tags contains, t desc"},
      {"ranges on two fields", query({field_filter("a", "LESS_THAN", S("x")), field_filter("b", "GREATER_THAN", S("y"))}),
       "a asc, b asc"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(required_index(c.q)), c.need) << c.name;
}

TEST(Indexes, ADeclaredIndexServesItsQueriesAndNoOthers) {
  // The first index puts b before a and a descending, while the queries below filter a and then b,
  // which shows that neither matters for equalities. It also ends in __name__, which those queries
  // do not mention. The second leaves out queryScope and __name__ and must still parse and serve.
  auto declared = parse_indexes(R"({"indexes": [
      {"collectionGroup": "things", "queryScope": "COLLECTION", "fields": [
        {"fieldPath": "b", "order": "ASCENDING"}, {"fieldPath": "a", "order": "DESCENDING"},
        {"fieldPath": "c", "order": "DESCENDING"}, {"fieldPath": "__name__", "order": "DESCENDING"}]},
      {"collectionGroup": "things", "fields": [
        {"fieldPath": "tags", "arrayConfig": "CONTAINS"}, {"fieldPath": "t", "order": "ASCENDING"}]}
    ], "fieldOverrides": []})");
  ASSERT_TRUE(declared) << declared.status().message;
  auto eq = [](const char* f) { return field_filter(f, "EQUAL", S("x")); };
  // Equality fields in any order and direction, then the order exactly.
  EXPECT_TRUE(check_index(query({eq("a"), eq("b")}, {order("c", "DESCENDING")}), *declared).ok());
  EXPECT_TRUE(check_index(query({field_filter("tags", "ARRAY_CONTAINS", S("x"))}, {order("t")}), *declared).ok());
  EXPECT_FALSE(check_index(query({eq("a"), eq("b")}, {order("c")}), *declared).ok());  // direction differs
  EXPECT_FALSE(check_index(query({eq("a")}, {order("c", "DESCENDING")}), *declared).ok());  // b is not filtered
  EXPECT_FALSE(check_index(query({eq("tags")}, {order("t")}), *declared).ok());  // equality, not contains
  auto missing = check_index(query({eq("z")}, {order("y")}), *declared);
  EXPECT_EQ(missing.code, Code::FailedPrecondition);
  // Searching backwards from position 0 can match only at the very start, so this is a test for
  // the prefix.
  EXPECT_EQ(missing.message.rfind("The query requires an index.", 0), 0u) << missing.message;
  // The refusal must carry the definition to declare: z from the equality, then y from the order.
  // The keys are in alphabetical order, as nlohmann::json writes them by default.
  EXPECT_NE(missing.message.find(R"({"collectionGroup":"things","fields":[{"fieldPath":"z","order":"ASCENDING"},{"fieldPath":"y","order":"ASCENDING"}],"queryScope":"COLLECTION"})"),
            std::string::npos)
      << missing.message;
}

TEST(Indexes, AMalformedIndexFileIsRefusedWithItsReason) {
  // Pairs an input with a fragment of its error. Indexes are counted from 1, so "index 1" is the
  // first in the list.
  const std::pair<const char*, const char*> cases[] = {
      {"not json", "not a JSON object"},
      {R"({"indexes": {}})", "must be a list"},
      {R"({"indexes": [{"fields": [{"fieldPath": "a", "order": "ASCENDING"}]}]})", "index 1: needs a collectionGroup"},
      {R"({"indexes": [{"collectionGroup": "x", "fields": [{"fieldPath": "a", "order": "UP"}]}]})", "index 1: a field needs order"},
      {R"({"indexes": [{"collectionGroup": "x", "queryScope": "ALL", "fields": [{"fieldPath": "a", "order": "ASCENDING"}]}]})",
       "queryScope"},
  };
  for (const auto& [text, why] : cases) {
    auto parsed = parse_indexes(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_NE(parsed.status().message.find(why), std::string::npos) << parsed.status().message;
  }
  // The product's own index text must pass the same checks, so tightening the parser cannot
  // silently break it.
  EXPECT_TRUE(parse_indexes(product_indexes_text())) << "firebase/firestore.indexes.json";
}

}  // namespace
}  // namespace lc::firestore
