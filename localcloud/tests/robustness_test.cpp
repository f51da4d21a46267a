// Bad input through the Firestore routes: every request gets a clear error
// and nothing crashes (this suite runs under ASan/UBSan).
#include "firestore/service.hpp"
#include "support.hpp"

#include <boost/asio/io_context.hpp>

using namespace lc;
using nlohmann::json;

namespace {

// Drives the Firestore routes by direct calls, without a socket. Each test builds its own Rig and
// so begins with an empty in-memory database.
struct Rig {
  boost::asio::io_context io;
  std::unique_ptr<firestore::Database> db = test::memory_database();
  // Members are initialized in declaration order and destroyed in reverse. The service is built
  // from io and *db, so both must stay declared above it.
  firestore::FirestoreService service{io, *db, nullptr};

  // Offers the request to the routes in turn and returns the first reply. An empty result means
  // that no route claimed the request, which differs from an error response; a caller that uses ->
  // unchecked relies on a route answering.
  std::optional<http::Response> call(const std::string& method, const std::string& path, const std::string& body) {
    http::Request r{method, path, "", {}, body, ""};
    for (auto& route : service.routes(true)) {
      if (auto reply = route(r)) {
        // Runs the handlers that are ready now and returns without waiting, so work posted by the
        // route is done before the caller looks at the reply or the database.
        io.poll();
        if (auto* res = std::get_if<http::Response>(&*reply)) return *res;
        // Any reply other than a plain response is reduced to this placeholder. Its body is not
        // JSON, so a test that parses it would fail.
        return http::Response{200, {}, "(stream)"};
      }
    }
    return std::nullopt;
  }
};

// Names project p, so writes sent here must name documents of p as well; one for project q is
// refused below.
const std::string kCommit = "/v1/projects/p/databases/(default)/documents:commit";

}  // namespace

TEST(Robustness, UnaryCallsAnswerBadInputWithGoogleStyleErrors) {
  Rig rig;
  // The refusals differ by kind. Malformed or mistyped input gives 400, as do 200 nested brackets
  // and a percent escape that is not hexadecimal. A precondition on a document that does not exist
  // gives 404, and calls that are not offered here, including listen, give 501. The request with
  // six aggregations is well formed in each entry and is refused for their number.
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
      {"/v1/projects/p/databases/(default)/documents:runAggregationQuery",
       R"({"structuredAggregationQuery":{"aggregations":[{"alias":"n","count":{}}]}})", 400, "INVALID_ARGUMENT"},
      {"/v1/projects/p/databases/(default)/documents:runAggregationQuery",
       R"({"structuredAggregationQuery":{"structuredQuery":{"from":[{"collectionId":"c"}]},"aggregations":[{"count":{}}]}})",
       400, "INVALID_ARGUMENT"},
      {"/v1/projects/p/databases/(default)/documents:runAggregationQuery",
       R"({"structuredAggregationQuery":{"structuredQuery":{"from":[{"collectionId":"c"}]},"aggregations":[)"
       R"({"alias":"a","count":{}},{"alias":"b","count":{}},{"alias":"c","count":{}},)"
       R"({"alias":"d","count":{}},{"alias":"e","count":{}},{"alias":"f","count":{}}]}})",
       400, "INVALID_ARGUMENT"},
      {"/v1/projects/p/databases/(default)/documents:batchGet",
       R"({"documents":["projects/q/databases/(default)/documents/a/b"]})", 400, "INVALID_ARGUMENT"},
      {"/v1/projects/p/databases/(default)/documents:frobnicate", R"({})", 501, "UNIMPLEMENTED"},
      {"/v1/projects/p/databases/(default)/documents:listen", R"({})", 501, "UNIMPLEMENTED"},
      {"/v1/projects/p/databases/(default)/documents/a/b", R"({})", 501, "UNIMPLEMENTED"},
      {"/v1/projects/p/databases/%zz/documents:commit", R"({})", 400, "INVALID_ARGUMENT"},
      {"/v1/projects/p/databases/x:commit", R"({})", 400, "INVALID_ARGUMENT"},
  };
  // One database serves all the cases. The 404 case needs a/b to be absent, so a case that stores
  // a/b must not be put before it.
  for (const auto& c : cases) {
    auto res = rig.call("POST", c.path, c.body);
    // Stops here if no route answered, since the checks below dereference the response.
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path << " " << c.body << " -> " << res->body;
    // Exceptions are switched off, so a body that is not JSON comes back as a discarded value and
    // is reported with its text.
    auto body = json::parse(res->body, nullptr, false);
    ASSERT_FALSE(body.is_discarded()) << res->body;
    EXPECT_EQ(body["error"]["status"], c.code) << res->body;
    // The wording is left open, but a message must be there: get throws if the entry is absent or
    // not a string.
    EXPECT_FALSE(body["error"]["message"].get<std::string>().empty());
  }
}

TEST(Robustness, TransactionCommitRefusesStaleReadsWithFailedPrecondition) {
  Rig rig;
  auto created = rig.call("POST", kCommit, R"({"writes":[{"update":{"name":"projects/p/databases/(default)/documents/c/d","fields":{"n":{"integerValue":"1"}}}}]})");
  ASSERT_EQ(created->status, 200);
  // Asks for one stored and one absent document, as a transaction would, and expects the answers
  // in the order of the request.
  auto read = rig.call("POST", "/v1/projects/p/databases/(default)/documents:batchGet",
                       R"({"documents":["projects/p/databases/(default)/documents/c/d","projects/p/databases/(default)/documents/c/none"]})");
  auto got = json::parse(read->body);
  ASSERT_EQ(got.size(), 2u);
  // The update time acts as the version of what was read. Sending it back as a precondition makes
  // the commit depend on the document being unchanged.
  const std::string version = got[0]["found"]["updateTime"];
  EXPECT_TRUE(got[1].contains("missing"));
  const std::string tx = R"({"writes":[{"update":{"name":"projects/p/databases/(default)/documents/c/d","fields":{"n":{"integerValue":"2"}}},"currentDocument":{"updateTime":")" + version + R"("}}]})";
  // The first commit finds the version it read and goes through, which gives the document a new
  // update time.
  EXPECT_EQ(rig.call("POST", kCommit, tx)->status, 200);
  // The identical request now carries an outdated version. This outcome is a 400 with its own
  // error code, so a client has to read the code to tell it from malformed input.
  auto stale = rig.call("POST", kCommit, tx);
  EXPECT_EQ(stale->status, 400);
  EXPECT_EQ(json::parse(stale->body)["error"]["status"], "FAILED_PRECONDITION");
}

TEST(Robustness, ControlPlaneClearsOneDatabase) {
  Rig rig;
  rig.call("POST", kCommit, R"({"writes":[{"update":{"name":"projects/p/databases/(default)/documents/c/d","fields":{}}}]})");
  // The same short path in a second project: a clear that looked at c/d alone, without the
  // database name, would remove this one too.
  rig.call("POST", "/v1/projects/q/databases/(default)/documents:commit",
           R"({"writes":[{"update":{"name":"projects/q/databases/(default)/documents/c/d","fields":{}}}]})");
  EXPECT_EQ(rig.call("DELETE", "/emulator/v1/projects/p/databases/(default)/documents", "")->status, 200);
  // Reads storage directly, so the check does not depend on the read routes.
  EXPECT_FALSE(rig.db->get(test::kDb, "c/d")->has_value());
  EXPECT_TRUE(rig.db->get("projects/q/databases/(default)", "c/d")->has_value());
  // The path is recognized for other methods too, but answers them with an error and does not fall
  // through to another route.
  EXPECT_EQ(rig.call("GET", "/emulator/v1/projects/p/databases/(default)/documents", "")->status, 400);
}

TEST(Robustness, RunQueryAndAggregations) {
  Rig rig;
  // An integer and a double under the same field, for checking both the order and the sum across
  // number types.
  rig.call("POST", kCommit, R"({"writes":[
      {"update":{"name":"projects/p/databases/(default)/documents/c/a","fields":{"n":{"integerValue":"2"}}}},
      {"update":{"name":"projects/p/databases/(default)/documents/c/b","fields":{"n":{"doubleValue":0.5}}}}]})");
  auto q = rig.call("POST", "/v1/projects/p/databases/(default)/documents:runQuery",
                    R"({"structuredQuery":{"from":[{"collectionId":"c"}],"orderBy":[{"field":{"fieldPath":"n"}}]}})");
  auto rows = json::parse(q->body);
  ASSERT_EQ(rows.size(), 2u);
  // 0.5 sorts before 2, so b leads although its name comes after a. An order by name, or by type
  // before value, would put a first.
  EXPECT_EQ(rows[0]["document"]["name"], test::name("c/b"));
  auto agg = rig.call("POST", "/v1/projects/p/databases/(default)/documents:runAggregationQuery",
                      R"({"structuredAggregationQuery":{"structuredQuery":{"from":[{"collectionId":"c"}]},
                          "aggregations":[{"alias":"aggregate_0","count":{}},{"alias":"aggregate_1","sum":{"field":{"fieldPath":"n"}}}]}})");
  auto result = json::parse(agg->body);
  // Integers are sent as strings inside integerValue, the usual JSON form for 64-bit numbers, so
  // the count is "2" and not 2.
  EXPECT_EQ(result[0]["result"]["aggregateFields"]["aggregate_0"], json::parse(R"({"integerValue":"2"})"));
  // One double among the inputs makes the whole sum a double: 2 + 0.5 = 2.5.
  EXPECT_EQ(result[0]["result"]["aggregateFields"]["aggregate_1"], json::parse(R"({"doubleValue":2.5})"));
  // The parent document is part of the URL here, so the query looks for c/a/sub, where nothing was
  // written.
  auto empty = rig.call("POST", "/v1/projects/p/databases/(default)/documents/c/a:runQuery",
                        R"({"structuredQuery":{"from":[{"collectionId":"sub"}]}})");
  auto none = json::parse(empty->body);
  // An empty result is still one entry that carries only the read time, not an empty array, so
  // code that counts rows has to look for "document".
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(none[0].contains("readTime"));
  EXPECT_FALSE(none[0].contains("document"));
}

TEST(Robustness, UnaryCallsAreServedOnlyByPost) {
  Rig rig;
  // The path and the JSON are fine and only the method is wrong. The route claims the request and
  // names the right method in its error.
  auto res = rig.call("GET", kCommit, R"({})");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_NE(res->body.find("Use POST for commit."), std::string::npos) << res->body;
}

TEST(Robustness, BatchGetAnswersEachNameOnceWithItsReadTime) {
  Rig rig;
  rig.call("POST", kCommit, R"({"writes":[{"update":{"name":"projects/p/databases/(default)/documents/c/d","fields":{}}}]})");
  const std::string found = test::name("c/d");
  const std::string missing = test::name("c/none");
  // Both names are asked for twice, interleaved, so dropping only adjacent repeats would still
  // leave four entries.
  auto read = rig.call("POST", "/v1/projects/p/databases/(default)/documents:batchGet",
                       json{{"documents", {found, missing, found, missing}}}.dump());
  ASSERT_EQ(read->status, 200) << read->body;
  auto got = json::parse(read->body);
  // Repeats collapse to one answer, placed where the name first appeared.
  ASSERT_EQ(got.size(), 2u) << got;
  EXPECT_EQ(got[0]["found"]["name"], found);
  EXPECT_EQ(got[1]["missing"], missing);
  for (const auto& entry : got) {
    EXPECT_TRUE(entry.contains("readTime")) << entry;
    // Exactly two keys: the read time and either found or missing, never both.
    EXPECT_EQ(entry.size(), 2u) << entry;
  }
  // The batch is read as of one moment, so present and absent documents share the same time.
  EXPECT_EQ(got[0]["readTime"], got[1]["readTime"]);
}

TEST(Robustness, AggregationsSumAverageAndCount) {
  Rig rig;
  // c has neither n nor big, which separates counting documents from averaging values: count gives
  // 3, while the average of n is (4 + 6) / 2 = 5 and not 10 / 3. The two big values add up to one
  // more than a signed 64-bit integer can hold.
  rig.call("POST", kCommit, R"({"writes":[
      {"update":{"name":"projects/p/databases/(default)/documents/c/a","fields":{"n":{"integerValue":"4"},"big":{"integerValue":"9223372036854775807"}}}},
      {"update":{"name":"projects/p/databases/(default)/documents/c/b","fields":{"n":{"integerValue":"6"},"big":{"integerValue":"1"}}}},
      {"update":{"name":"projects/p/databases/(default)/documents/c/c","fields":{"s":{"stringValue":"x"}}}}]})");
  const struct {
    const char* aggregation;
    const char* expected;
  } cases[] = {
      {R"({"count":{}})", R"({"integerValue":"3"})"},
      {R"({"sum":{"field":{"fieldPath":"n"}}})", R"({"integerValue":"10"})"},  // integers stay integers
      {R"({"avg":{"field":{"fieldPath":"n"}}})", R"({"doubleValue":5.0})"},    // over the documents that hold one
      {R"({"sum":{"field":{"fieldPath":"big"}}})", R"({"doubleValue":9223372036854775808.0})"},  // past 64 bits
      {R"({"sum":{"field":{"fieldPath":"s"}}})", R"({"integerValue":"0"})"},  // no numbers
      {R"({"avg":{"field":{"fieldPath":"s"}}})", R"({"nullValue":"NULL_VALUE"})"},
  };
  for (const auto& c : cases) {
    json aggregation = json::parse(c.aggregation);
    // The alias is required, and a request without one is refused. It is also the key under which
    // the result is looked up below.
    aggregation["alias"] = "x";
    json request;
    request["structuredAggregationQuery"]["structuredQuery"] = json::parse(R"({"from":[{"collectionId":"c"}]})");
    request["structuredAggregationQuery"]["aggregations"] = json::array({aggregation});
    auto res = rig.call("POST", "/v1/projects/p/databases/(default)/documents:runAggregationQuery", request.dump());
    ASSERT_EQ(res->status, 200) << c.aggregation << " -> " << res->body;
    auto result = json::parse(res->body);
    // nlohmann treats 5 and 5.0 as equal, so it is the key, integerValue or doubleValue, that
    // checks the type of the result.
    EXPECT_EQ(result[0]["result"]["aggregateFields"]["x"], json::parse(c.expected)) << c.aggregation;
    EXPECT_TRUE(result[0].contains("readTime")) << c.aggregation;
  }
}
