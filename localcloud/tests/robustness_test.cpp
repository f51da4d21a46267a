// Bad input through the Firestore routes: every request gets a clear error
// and nothing crashes (this suite runs under ASan/UBSan).
#include "firestore/service.hpp"
#include "support.hpp"

#include <boost/asio/io_context.hpp>

using namespace lc;
using nlohmann::json;

namespace {

struct Rig {
  boost::asio::io_context io;
  std::unique_ptr<firestore::Database> db = test::memory_database();
  firestore::FirestoreService service{io, *db, nullptr};

  std::optional<http::Response> call(const std::string& method, const std::string& path, const std::string& body) {
    http::Request r{method, path, "", {}, body, ""};
    for (auto& route : service.routes(true)) {
      if (auto reply = route(r)) {
        io.poll();
        if (auto* res = std::get_if<http::Response>(&*reply)) return *res;
        return http::Response{200, {}, "(stream)"};
      }
    }
    return std::nullopt;
  }
};

const std::string kCommit = "/v1/projects/p/databases/(default)/documents:commit";

}  // namespace

TEST(Robustness, UnaryCallsAnswerBadInputWithGoogleStyleErrors) {
  Rig rig;
  const struct {
    std::string path;
    std::string body;
    int status;
    const char* code;
  } cases[] = {
      {kCommit, "not json", 400, "INVALID_ARGUMENT"},
      {kCommit, "[]", 400, "INVALID_ARGUMENT"},
      {kCommit, R"({"writes":{}})", 400, "INVALID_ARGUMENT"},
      {kCommit, R"({"writes":[{"update":{"name":"projects/p/databases/(default)/documents/a/b","fields":{"x":{"integerValue":true}}}}]})", 400, "INVALID_ARGUMENT"},
      {kCommit, R"({"writes":[{"update":{"name":"projects/q/databases/(default)/documents/a/b"}}]})", 400, "INVALID_ARGUMENT"},
      {kCommit, R"({"writes":[{"update":{"name":"projects/p/databases/(default)/documents/a/b"},"currentDocument":{"exists":true}}]})", 404, "NOT_FOUND"},
      {kCommit, std::string(200, '[') + std::string(200, ']'), 400, "INVALID_ARGUMENT"},
      {"/v1/projects/p/databases/(default)/documents:batchGet", R"({"documents":["bad"]})", 400, "INVALID_ARGUMENT"},
      {"/v1/projects/p/databases/(default)/documents:batchGet", R"({"documents":"x"})", 400, "INVALID_ARGUMENT"},
      {"/v1/projects/p/databases/(default)/documents:runQuery", R"({"structuredQuery":{"from":"x"}})", 400, "INVALID_ARGUMENT"},
      {"/v1/projects/p/databases/(default)/documents:runQuery", R"({})", 400, "INVALID_ARGUMENT"},
      {"/v1/projects/p/databases/(default)/documents:runAggregationQuery",
       R"({"structuredAggregationQuery":{"structuredQuery":{"from":[{"collectionId":"c"}]},"aggregations":[{"alias":"s","sum":{"field":3}}]}})",
       400, "INVALID_ARGUMENT"},
      {"/v1/projects/p/databases/(default)/documents:runAggregationQuery",
       R"({"structuredAggregationQuery":{"structuredQuery":{"from":[{"collectionId":"c"}]},"aggregations":[{"alias":"s","avg":{"field":{"fieldPath":false}}}]}})",
       400, "INVALID_ARGUMENT"},
      {"/v1/projects/p/databases/(default)/documents:listen", R"({})", 501, "UNIMPLEMENTED"},
      {"/v1/projects/p/databases/(default)/documents/a/b", R"({})", 501, "UNIMPLEMENTED"},
      {"/v1/projects/p/databases/%zz/documents:commit", R"({})", 400, "INVALID_ARGUMENT"},
      {"/v1/projects/p/databases/x:commit", R"({})", 400, "INVALID_ARGUMENT"},
  };
  for (const auto& c : cases) {
    auto res = rig.call("POST", c.path, c.body);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path << " " << c.body << " -> " << res->body;
    auto body = json::parse(res->body, nullptr, false);
    ASSERT_FALSE(body.is_discarded()) << res->body;
    EXPECT_EQ(body["error"]["status"], c.code) << res->body;
    EXPECT_FALSE(body["error"]["message"].get<std::string>().empty());
  }
}

TEST(Robustness, TransactionCommitRefusesStaleReadsWithFailedPrecondition) {
  Rig rig;
  auto created = rig.call("POST", kCommit, R"({"writes":[{"update":{"name":"projects/p/databases/(default)/documents/c/d","fields":{"n":{"integerValue":"1"}}}}]})");
  ASSERT_EQ(created->status, 200);
  auto read = rig.call("POST", "/v1/projects/p/databases/(default)/documents:batchGet",
                       R"({"documents":["projects/p/databases/(default)/documents/c/d","projects/p/databases/(default)/documents/c/none"]})");
  auto got = json::parse(read->body);
  ASSERT_EQ(got.size(), 2u);
  const std::string version = got[0]["found"]["updateTime"];
  EXPECT_TRUE(got[1].contains("missing"));
  const std::string tx = R"({"writes":[{"update":{"name":"projects/p/databases/(default)/documents/c/d","fields":{"n":{"integerValue":"2"}}},"currentDocument":{"updateTime":")" + version + R"("}}]})";
  EXPECT_EQ(rig.call("POST", kCommit, tx)->status, 200);
  auto stale = rig.call("POST", kCommit, tx);
  EXPECT_EQ(stale->status, 400);
  EXPECT_EQ(json::parse(stale->body)["error"]["status"], "FAILED_PRECONDITION");
}

TEST(Robustness, ControlPlaneClearsOneDatabase) {
  Rig rig;
  rig.call("POST", kCommit, R"({"writes":[{"update":{"name":"projects/p/databases/(default)/documents/c/d","fields":{}}}]})");
  rig.call("POST", "/v1/projects/q/databases/(default)/documents:commit",
           R"({"writes":[{"update":{"name":"projects/q/databases/(default)/documents/c/d","fields":{}}}]})");
  EXPECT_EQ(rig.call("DELETE", "/emulator/v1/projects/p/databases/(default)/documents", "")->status, 200);
  EXPECT_FALSE(rig.db->get(test::kDb, "c/d")->has_value());
  EXPECT_TRUE(rig.db->get("projects/q/databases/(default)", "c/d")->has_value());
  EXPECT_EQ(rig.call("GET", "/emulator/v1/projects/p/databases/(default)/documents", "")->status, 400);
}

TEST(Robustness, RunQueryAndAggregations) {
  Rig rig;
  rig.call("POST", kCommit, R"({"writes":[
      {"update":{"name":"projects/p/databases/(default)/documents/c/a","fields":{"n":{"integerValue":"2"}}}},
      {"update":{"name":"projects/p/databases/(default)/documents/c/b","fields":{"n":{"doubleValue":0.5}}}}]})");
  auto q = rig.call("POST", "/v1/projects/p/databases/(default)/documents:runQuery",
                    R"({"structuredQuery":{"from":[{"collectionId":"c"}],"orderBy":[{"field":{"fieldPath":"n"}}]}})");
  auto rows = json::parse(q->body);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["document"]["name"], test::name("c/b"));
  auto agg = rig.call("POST", "/v1/projects/p/databases/(default)/documents:runAggregationQuery",
                      R"({"structuredAggregationQuery":{"structuredQuery":{"from":[{"collectionId":"c"}]},
                          "aggregations":[{"alias":"aggregate_0","count":{}},{"alias":"aggregate_1","sum":{"field":{"fieldPath":"n"}}}]}})");
  auto result = json::parse(agg->body);
  EXPECT_EQ(result[0]["result"]["aggregateFields"]["aggregate_0"], json::parse(R"({"integerValue":"2"})"));
  EXPECT_EQ(result[0]["result"]["aggregateFields"]["aggregate_1"], json::parse(R"({"doubleValue":2.5})"));
  auto empty = rig.call("POST", "/v1/projects/p/databases/(default)/documents/c/a:runQuery",
                        R"({"structuredQuery":{"from":[{"collectionId":"sub"}]}})");
  auto none = json::parse(empty->body);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(none[0].contains("readTime"));
  EXPECT_FALSE(none[0].contains("document"));
}
