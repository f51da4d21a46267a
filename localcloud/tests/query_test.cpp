#include "firestore/query.hpp"

#include <gtest/gtest.h>

using namespace lc::firestore;
using nlohmann::json;

namespace {
const std::string kDb = "projects/p/databases/(default)";
const std::string kRoot = kDb + "/documents";

Document doc(const std::string& path, const char* fields) {
  Document d;
  d.path = path;
  d.fields = *normalize_fields(json::parse(fields));
  d.update_us = 1;
  return d;
}

Query query(const char* structured, const std::string& parent = kRoot) {
  auto q = parse_query(parent, json::parse(structured));
  EXPECT_TRUE(q.ok()) << structured << ": " << (q.ok() ? "" : q.status().message);
  return q.ok() ? *q : Query{};
}

std::vector<std::string> ids(const std::vector<Document>& docs) {
  std::vector<std::string> out;
  for (const auto& d : docs) out.push_back(document_id(d.path));
  return out;
}
}  // namespace

TEST(QueryMatch, FieldFiltersFollowServiceSemantics) {
  const auto d = doc("c/x", R"({"n":{"integerValue":"5"},"s":{"stringValue":"b"},"nul":{"nullValue":null},
      "tags":{"arrayValue":{"values":[{"stringValue":"a"},{"integerValue":"1"}]}},"nan":{"doubleValue":"NaN"}})");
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
    auto q = query((std::string(R"({"from":[{"collectionId":"c"}],"where":)") + c.filter + "}").c_str());
    EXPECT_EQ(q.matches(d), c.matches) << c.filter;
  }
}

TEST(QueryMatch, OrderByFieldMustExistAndScopeIsOneCollection) {
  auto q = query(R"({"from":[{"collectionId":"tasks"}],"orderBy":[{"field":{"fieldPath":"createdAt"},"direction":"DESCENDING"}]})",
                 kRoot + "/users/u1");
  EXPECT_TRUE(q.matches(doc("users/u1/tasks/t", R"({"createdAt":{"integerValue":"1"}})")));
  EXPECT_FALSE(q.matches(doc("users/u1/tasks/t", R"({"title":{"stringValue":"x"}})")));
  EXPECT_FALSE(q.matches(doc("users/u2/tasks/t", R"({"createdAt":{"integerValue":"1"}})")));
  EXPECT_FALSE(q.matches(doc("users/u1/tasks/t/sub/s", R"({"createdAt":{"integerValue":"1"}})")));
}

TEST(QueryRun, OrdersLimitsAndBreaksTiesByName) {
  std::vector<Document> docs = {
      doc("m/b", R"({"t":{"integerValue":"2"}})"), doc("m/a", R"({"t":{"integerValue":"2"}})"),
      doc("m/c", R"({"t":{"integerValue":"3"}})"), doc("m/d", R"({"t":{"integerValue":"1"}})"),
      doc("m/e", R"({"other":{"integerValue":"1"}})"),
  };
  auto desc = query(R"({"from":[{"collectionId":"m"}],"orderBy":[{"field":{"fieldPath":"t"},"direction":"DESCENDING"}],"limit":3})");
  EXPECT_EQ(ids(desc.run(docs)), (std::vector<std::string>{"c", "b", "a"}));
  // limitToLast arrives reversed: ascending by t becomes descending by t and name.
  auto last = query(R"({"from":[{"collectionId":"m"}],"orderBy":[{"field":{"fieldPath":"t"},"direction":"DESCENDING"},
      {"field":{"fieldPath":"__name__"},"direction":"DESCENDING"}],"limit":2})");
  EXPECT_EQ(ids(last.run(docs)), (std::vector<std::string>{"c", "b"}));
  auto code = query(R"({"from":[{"collectionId":"m"}],"where":{"fieldFilter":{"field":{"fieldPath":"t"},"op":"EQUAL","value":{"integerValue":"2"}}},"limit":1})");
  EXPECT_EQ(ids(code.run(docs)), (std::vector<std::string>{"a"}));
  auto ge = query(R"({"from":[{"collectionId":"m"}],"where":{"fieldFilter":{"field":{"fieldPath":"t"},"op":"GREATER_THAN_OR_EQUAL","value":{"integerValue":"2"}}}})");
  EXPECT_EQ(ids(ge.run(docs)), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(QueryRun, Cursors) {
  std::vector<Document> docs;
  for (int i = 1; i <= 5; ++i)
    docs.push_back(doc("m/" + std::to_string(i), ("{\"t\":{\"integerValue\":\"" + std::to_string(i) + "\"}}").c_str()));
  auto q = query(R"({"from":[{"collectionId":"m"}],"orderBy":[{"field":{"fieldPath":"t"}}],
      "startAt":{"values":[{"integerValue":"2"}],"before":false},"endAt":{"values":[{"integerValue":"4"}],"before":false}})");
  EXPECT_EQ(ids(q.run(docs)), (std::vector<std::string>{"3", "4"}));
}

TEST(QueryParse, RefusesBadQueries) {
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
  EXPECT_FALSE(parse_query(kDb + "/documents/users", json::parse(R"({"from":[{"collectionId":"a"}]})")).ok());
}
