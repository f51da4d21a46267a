/*
 * Drives the document database with parsed writes and checks the returned status, the stored
 * documents and the JSON that listen and write streams send. A stream test hands a Recorder's
 * callback to the stream, commits, then compares the short lines from kinds(), which also empties
 * the record so the next comparison sees only what came after. Tests with an in-memory database
 * cover write rules, access policy and listen targets, while those on a temporary file cover
 * reopening, log growth and group commit. The group tests run the event loop themselves, so they
 * can look at the state before a group has been committed and answered.
 */
#include "common/files.hpp"
#include "support.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <sqlite3.h>

#include <deque>
#include <filesystem>
#include <fstream>

using namespace lc::firestore;
using namespace lc::test;
using nlohmann::json;

namespace {

// Records what a listen stream sends, one compact line per message.
struct Recorder {
  // Parsed messages in the order sent. Tests that need a token, a cause or an error read it here
  // first, because kinds() drops those details and then clears the list.
  std::vector<json> messages;
  // The callback captures this, so the Recorder must stay where it is and outlive the stream that
  // holds the callback.
  Send send() {
    return [this](std::string_view m) { messages.push_back(json::parse(m)); };
  }
  // Turns each message into one line and empties the record. A targetChange of type ADD with
  // targetIds [4] becomes "ADD:4", and a change to a document whose id is a becomes "change:a".
  std::vector<std::string> kinds() {
    std::vector<std::string> out;
    for (const auto& m : messages) {
      if (m.contains("targetChange")) {
        const auto& t = m.at("targetChange");
        std::string ids;
        for (const auto& id : t.value("targetIds", json::array())) ids += std::to_string(id.get<int>());
        // A target change without a type is the snapshot marker and reads "GLOBAL". Ids are joined
        // without a separator, so [1,2] would read "12". A cause is not shown, which makes a
        // refused target look like a plain "REMOVE:10".
        out.push_back(t.value("targetChangeType", "GLOBAL") + (ids.empty() ? "" : ":" + ids));
      } else if (m.contains("documentChange")) {
        out.push_back("change:" + document_id(m.at("documentChange").at("document").at("name").get<std::string>()));
      } else if (m.contains("documentDelete")) {
        out.push_back("delete:" + document_id(m.at("documentDelete").at("document").get<std::string>()));
      } else if (m.contains("documentRemove")) {
        out.push_back("remove:" + document_id(m.at("documentRemove").at("document").get<std::string>()));
      } else if (m.contains("filter")) {
        out.push_back("filter:" + std::to_string(m.at("filter").at("count").get<int>()));
      } else {
        // Anything else is kept whole, so an unexpected message, such as an error, breaks the
        // comparison and shows its text in the failure.
        out.push_back(m.dump());
      }
    }
    messages.clear();
    return out;
  }
};

using Kinds = std::vector<std::string>;

// Passed to streams as their authentication callback. The empty result is accepted, in contrast to
// bad_token further down, whose result carries a message and ends in Unauthenticated.
lc::security::AuthResult anonymous() { return {}; }

// Wraps a structured query, given as JSON text, in an addTarget request. The default parent lies
// in kDb, so a stream on another database must pass its own parent.
json query_target(int id, const char* structured, const std::string& parent = kDb + "/documents") {
  return {{"addTarget", {{"targetId", id}, {"query", {{"parent", parent}, {"structuredQuery", json::parse(structured)}}}}}};
}

}  // namespace

TEST(Database, CommitIsAllOrNothing) {
  auto db = memory_database();
  ASSERT_TRUE(db->commit({set_write("rooms/a", R"({"n":{"integerValue":"1"}})")}, nullptr).ok());
  auto update_missing = parse_write(json::parse(R"({"update":{"name":")" + name("rooms/none") +
                                                R"("},"updateMask":{"fieldPaths":[]},"currentDocument":{"exists":true}})"));
  // The delete could succeed by itself, and the update then fails on its exists precondition. That
  // a is still there afterwards shows that the delete was undone with it.
  auto r = db->commit({delete_write("rooms/a"), *update_missing}, nullptr);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.status().code, Code::NotFound);
  EXPECT_TRUE(db->get(kDb, "rooms/a")->has_value());
}

// Each commit time must exceed the read time taken just before it, and each read time must reach
// the previous commit time. Chained together, these make commit times strictly increasing.
TEST(Database, CommitTimesStrictlyIncreaseAndFollowReads) {
  auto db = memory_database();
  int64_t last = 0;
  for (int i = 0; i < 50; ++i) {
    const int64_t read = db->read_time();
    EXPECT_GE(read, last);
    // From the second pass on, this write leaves the document as it was, and the commit must still
    // get a new time.
    auto r = db->commit({set_write("c/d", R"({})")}, nullptr);
    ASSERT_TRUE(r.ok());
    EXPECT_GT(r->commit_us, read);
    last = r->commit_us;
  }
}

TEST(Database, LaterWritesInOneCommitSeeEarlierOnes) {
  auto db = memory_database();
  // The empty update mask leaves the document's fields alone, so only the increment acts.
  auto inc = parse_write(json::parse(R"({"update":{"name":")" + name("c/d") +
                                     R"("},"updateMask":{"fieldPaths":[]},"updateTransforms":[{"fieldPath":"n","increment":{"integerValue":"1"}}]})"));
  auto r = db->commit({set_write("c/d", R"({"n":{"integerValue":"10"}})"), *inc, *inc}, nullptr);
  ASSERT_TRUE(r.ok());
  // Results are indexed by write: 0 is the set, 1 and 2 are the increments. The value goes 10, 11,
  // 12, so 12 at index 2 proves that the second increment saw the first.
  EXPECT_EQ(r->write_results[2]["transformResults"][0], json::parse(R"({"integerValue":"12"})"));
}

TEST(Database, UpdateAfterDeleteInOneCommitIsInvalid) {
  auto db = memory_database();
  ASSERT_TRUE(db->commit({set_write("c/d", R"({"n":{"integerValue":"1"}})")}, nullptr).ok());
  auto update = *parse_write(json::parse(R"({"update":{"name":")" + name("c/d") +
                                         R"(","fields":{}},"updateMask":{"fieldPaths":["n"]},"currentDocument":{"exists":true}})"));
  // The document exists before the commit, yet the update is refused because the same commit
  // deletes it first. The code is InvalidArgument, not the NotFound that a missing document gives.
  auto r = db->commit({delete_write("c/d"), update}, nullptr);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.status().code, Code::InvalidArgument);
  EXPECT_TRUE(db->get(kDb, "c/d")->has_value());
  // Every other order keeps working: update then delete, delete then set, set then update.
  EXPECT_TRUE(db->commit({update, delete_write("c/d")}, nullptr).ok());
  // The commit above has removed c/d, so this delete finds nothing to remove. The set then creates
  // the document, which lets the update's exists precondition hold.
  EXPECT_TRUE(db->commit({delete_write("c/d"), set_write("c/d", "{}"), update}, nullptr).ok());
  // c/e was never stored, and the answer is still InvalidArgument. The earlier delete in the
  // commit decides the code, not whether there was a document to delete.
  auto missing = db->commit({delete_write("c/e"), *parse_write(json::parse(R"({"update":{"name":")" + name("c/e") +
                                                                           R"("},"currentDocument":{"exists":true}})"))},
                            nullptr);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.status().code, Code::InvalidArgument);
}

TEST(Database, WriteThatChangesNothingKeepsTheUpdateTime) {
  auto db = memory_database();
  Recorder rec;
  ListenStream listen(*db, kDb, anonymous, rec.send());
  ASSERT_TRUE(listen.handle({{"addTarget", {{"targetId", 1}, {"documents", {{"documents", {name("c/d")}}}}}}}).ok());
  auto first = db->commit({set_write("c/d", R"({"n":{"integerValue":"1"}})")}, nullptr);
  ASSERT_TRUE(first.ok());
  // Drops the lines from adding the target and from the first commit, so that the check below sees
  // only the second commit.
  rec.kinds();
  auto same = db->commit({set_write("c/d", R"({"n":{"integerValue":"1"}})")}, nullptr);
  ASSERT_TRUE(same.ok());
  // The commit as a whole gets a later time, while the write's updateTime, like the stored
  // update_us, stays at that of the first commit.
  EXPECT_GT(same->commit_us, first->commit_us);
  EXPECT_EQ(same->write_results[0]["updateTime"], first->write_results[0]["updateTime"]);
  EXPECT_EQ((*db->get(kDb, "c/d"))->update_us, first->commit_us);
  EXPECT_TRUE(rec.kinds().empty());  // listeners hear of nothing
  // A precondition on the version read still holds after the no-op.
  auto guarded = *parse_write(json::parse(R"({"update":{"name":")" + name("c/d") + R"(","fields":{}},"currentDocument":{"updateTime":")" +
                                          first->write_results[0]["updateTime"].get<std::string>() + R"("}})"));
  // Without a mask the update replaces the whole document, so the empty fields remove n. That is a
  // real change, which is why the listener hears of this one.
  EXPECT_TRUE(db->commit({guarded}, nullptr).ok());
  EXPECT_EQ(rec.kinds(), (Kinds{"change:d", "GLOBAL"}));
}

TEST(Database, PolicyDecidesEveryWriteWithBeforeAndAfter) {
  struct OnlyCreates : lc::security::AccessPolicy {
    // Mutable because allows() is const but has to record its calls.
    mutable std::vector<std::string> seen;
    bool allows(const lc::security::Principal*, const lc::security::AccessRequest& r) const override {
      // Writes one call as operation number, path, and which versions were supplied: "3:c/d:ba"
      // means both before and after were there, and "-" marks an absent one.
      seen.push_back(std::to_string(static_cast<int>(r.op)) + ":" + r.path + ":" + (r.before ? "b" : "-") +
                     (r.after ? "a" : "-"));
      return r.op == lc::security::Op::Create;
    }
  };
  // The test keeps its own pointer so that it can read seen after the database has used the
  // policy.
  auto policy = std::make_shared<OnlyCreates>();
  auto db = memory_database(policy);
  EXPECT_TRUE(db->commit({set_write("c/d", R"({})")}, nullptr).ok());
  auto denied = db->commit({set_write("c/d", R"({})")}, nullptr);
  ASSERT_FALSE(denied.ok());
  EXPECT_EQ(denied.status().code, Code::PermissionDenied);
  EXPECT_EQ(denied.status().message, "Missing or insufficient permissions.");
  EXPECT_FALSE(db->commit({delete_write("c/d")}, nullptr).ok());
  // Creating has only an after, overwriting has both, and deleting has only a before. The second
  // set writes the same empty fields again, so the policy is asked even when nothing would change.
  // The delete still finds a before because the denied write left the document in place.
  EXPECT_EQ(policy->seen, (std::vector<std::string>{"2:c/d:-a", "3:c/d:ba", "4:c/d:b-"}));
}

TEST(ListenStream, DocumentTargetSeesCreateChangeDelete) {
  auto db = memory_database();
  Recorder rec;
  ListenStream listen(*db, kDb, anonymous, rec.send());
  ASSERT_TRUE(listen.handle({{"addTarget", {{"targetId", 2}, {"documents", {{"documents", {name("u/a")}}}}}}}).ok());
  // The document does not exist yet, and the target becomes current without any message about it.
  EXPECT_EQ(rec.kinds(), (Kinds{"ADD:2", "CURRENT:2", "GLOBAL"}));
  ASSERT_TRUE(db->commit({set_write("u/a", R"({})")}, nullptr).ok());
  ASSERT_TRUE(db->commit({set_write("u/other", R"({})")}, nullptr).ok());
  ASSERT_TRUE(db->commit({delete_write("u/a")}, nullptr).ok());
  // Three commits give two pairs of lines: the write to u/other touches no target, so it sends
  // nothing, not even a GLOBAL.
  EXPECT_EQ(rec.kinds(), (Kinds{"change:a", "GLOBAL", "delete:a", "GLOBAL"}));
  ASSERT_TRUE(listen.handle({{"removeTarget", 2}}).ok());
  EXPECT_EQ(rec.kinds(), (Kinds{"REMOVE:2"}));
}

TEST(ListenStream, QueryTargetTracksMembership) {
  auto db = memory_database();
  ASSERT_TRUE(db->commit({set_write("m/a", R"({"on":{"booleanValue":true}})")}, nullptr).ok());
  Recorder rec;
  ListenStream listen(*db, kDb, anonymous, rec.send());
  ASSERT_TRUE(listen.handle(query_target(4, R"({"from":[{"collectionId":"m"}],
      "where":{"fieldFilter":{"field":{"fieldPath":"on"},"op":"EQUAL","value":{"booleanValue":true}}}})")).ok());
  EXPECT_EQ(rec.kinds(), (Kinds{"ADD:4", "change:a", "CURRENT:4", "GLOBAL"}));
  ASSERT_TRUE(db->commit({set_write("m/b", R"({"on":{"booleanValue":false}})")}, nullptr).ok());
  EXPECT_EQ(rec.kinds(), Kinds{});  // neither matched before nor now
  ASSERT_TRUE(db->commit({set_write("m/b", R"({"on":{"booleanValue":true}})")}, nullptr).ok());
  ASSERT_TRUE(db->commit({set_write("m/a", R"({"on":{"booleanValue":false}})")}, nullptr).ok());
  ASSERT_TRUE(db->commit({delete_write("m/b")}, nullptr).ok());
  // m/a stops matching but still exists, so it is reported as "remove". m/b is gone from the
  // database, so it is reported as "delete". Each commit ends with its own GLOBAL.
  EXPECT_EQ(rec.kinds(), (Kinds{"change:b", "GLOBAL", "remove:a", "GLOBAL", "delete:b", "GLOBAL"}));
}

TEST(ListenStream, LimitedQueryPullsInTheNextDocument) {
  auto db = memory_database();
  for (int i = 1; i <= 3; ++i)
    ASSERT_TRUE(db->commit({set_write("m/" + std::to_string(i),
                                      R"({"t":{"integerValue":")" + std::to_string(i) + R"("}})")},
                           nullptr)
                    .ok());
  Recorder rec;
  ListenStream listen(*db, kDb, anonymous, rec.send());
  ASSERT_TRUE(listen.handle(query_target(6, R"({"from":[{"collectionId":"m"}],
      "orderBy":[{"field":{"fieldPath":"t"},"direction":"DESCENDING"}],"limit":2})")).ok());
  // With t descending and a limit of 2, the values 3, 2, 1 give documents 3 and 2, sent in query
  // order.
  EXPECT_EQ(rec.kinds(), (Kinds{"ADD:6", "change:3", "change:2", "CURRENT:6", "GLOBAL"}));
  ASSERT_TRUE(db->commit({set_write("m/4", R"({"t":{"integerValue":"4"}})")}, nullptr).ok());
  // Document 4 takes the first place and pushes 2 out of the limit. Document 2 still exists, hence
  // "remove", and one GLOBAL closes both changes.
  EXPECT_EQ(rec.kinds(), (Kinds{"change:4", "remove:2", "GLOBAL"}));
  ASSERT_TRUE(db->commit({delete_write("m/4")}, nullptr).ok());
  // Deleting 4 frees a place, and 2 comes back although nobody wrote to it. The stream therefore
  // has to look beyond the documents named in the commit.
  EXPECT_EQ(rec.kinds(), (Kinds{"change:2", "delete:4", "GLOBAL"}));
}

TEST(ListenStream, ResumedTargetGetsChangesSinceAndTheResultSize) {
  auto db = memory_database();
  ASSERT_TRUE(db->commit({set_write("m/a", R"({})")}, nullptr).ok());
  ASSERT_TRUE(db->commit({set_write("m/b", R"({})")}, nullptr).ok());
  Recorder rec;
  std::string token;
  {
    ListenStream first(*db, kDb, anonymous, rec.send());
    ASSERT_TRUE(first.handle(query_target(8, R"({"from":[{"collectionId":"m"}]})")).ok());
    // The last message is the closing GLOBAL, whose token marks the snapshot just sent. It must be
    // read before kinds() clears the record.
    token = rec.messages.back()["targetChange"]["resumeToken"].get<std::string>();
    rec.kinds();
  }
  // While away: a changes, b goes, c arrives.
  ASSERT_TRUE(db->commit({set_write("m/a", R"({"n":{"integerValue":"1"}})")}, nullptr).ok());
  ASSERT_TRUE(db->commit({delete_write("m/b")}, nullptr).ok());
  ASSERT_TRUE(db->commit({set_write("m/c", R"({})")}, nullptr).ok());
  ListenStream listen(*db, kDb, anonymous, rec.send());
  json resumed = query_target(8, R"({"from":[{"collectionId":"m"}]})");
  resumed["addTarget"]["resumeToken"] = token;
  ASSERT_TRUE(listen.handle(resumed).ok());
  // Only a and c are sent again, and the deletion of b has no message of its own. The filter count
  // makes up for it: a client that held a and b and adds c has three documents, while the count
  // says 2, so it can tell that one is stale.
  EXPECT_EQ(rec.kinds(), (Kinds{"ADD:8", "change:a", "change:c", "filter:2", "CURRENT:8", "GLOBAL"}));
  // A read time works as well; nothing changed since the last snapshot.
  json by_time = query_target(9, R"({"from":[{"collectionId":"m"}]})");
  by_time["addTarget"]["readTime"] = format_timestamp(db->read_time());
  ASSERT_TRUE(listen.handle(by_time).ok());
  // Nothing was written after this read time, so no document is sent. The filter still gives the
  // size of the result, a and c.
  EXPECT_EQ(rec.kinds(), (Kinds{"ADD:9", "filter:2", "CURRENT:9", "GLOBAL"}));
  // A limited query, or a token this server never gave out, starts over.
  json limited = query_target(10, R"({"from":[{"collectionId":"m"}],"limit":1})");
  limited["addTarget"]["resumeToken"] = token;
  ASSERT_TRUE(listen.handle(limited).ok());
  // RESET tells the client to drop what it holds for the target before the result is sent in full.
  // With a limit of 1 that is just a, and no filter is needed because nothing is carried over.
  EXPECT_EQ(rec.kinds(), (Kinds{"ADD:10", "RESET:10", "change:a", "CURRENT:10", "GLOBAL"}));
  json foreign = query_target(11, R"({"from":[{"collectionId":"m"}]})");
  foreign["addTarget"]["resumeToken"] = "bm90IG91cnM=";
  ASSERT_TRUE(listen.handle(foreign).ok());
  EXPECT_EQ(rec.kinds(), (Kinds{"ADD:11", "RESET:11", "change:a", "change:c", "CURRENT:11", "GLOBAL"}));
}

TEST(ListenStream, BadTargetsFailAlone) {
  auto db = memory_database();
  Recorder rec;
  ListenStream listen(*db, kDb, anonymous, rec.send());
  ASSERT_TRUE(listen.handle(query_target(8, R"({"from":[{"collectionId":"m"}]})")).ok());
  rec.kinds();
  // A query that selects no collection is refused through the target's own cause. handle() still
  // returns ok, so the stream and target 8 carry on.
  ASSERT_TRUE(listen.handle(query_target(10, R"({"from":[]})")).ok());
  // One message means that the refused target was never announced with an ADD. The cause has to be
  // read before kinds(), which leaves it out and clears the record.
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0]["targetChange"]["cause"]["code"], 3);
  EXPECT_EQ(rec.kinds(), (Kinds{"REMOVE:10"}));
  EXPECT_EQ(listen.target_count(), 1u);
}

// The test-mode count of open listens: per database, across streams, and
// back to zero once targets are removed or their stream is gone.
TEST(ListenStream, OpenTargetsAreCountedPerDatabase) {
  auto db = memory_database();
  Recorder rec;
  const std::string other = "projects/p/databases/other";
  {
    ListenStream a(*db, kDb, anonymous, rec.send());
    ListenStream b(*db, kDb, anonymous, rec.send());
    ListenStream c(*db, other, anonymous, rec.send());
    // Target ids belong to a stream, so id 1 on a and id 1 on b count as two.
    ASSERT_TRUE(a.handle(query_target(1, R"({"from":[{"collectionId":"m"}]})")).ok());
    ASSERT_TRUE(a.handle(query_target(2, R"({"from":[{"collectionId":"n"}]})")).ok());
    ASSERT_TRUE(b.handle(query_target(1, R"({"from":[{"collectionId":"m"}]})")).ok());
    ASSERT_TRUE(c.handle(query_target(1, R"({"from":[{"collectionId":"m"}]})", other + "/documents")).ok());
    // Stream a holds targets 1 and 2 and stream b holds target 1, which makes three. The target on
    // c counts only for the other database.
    EXPECT_EQ(db->listen_targets(kDb), 3u);
    EXPECT_EQ(db->listen_targets(other), 1u);
    ASSERT_TRUE(a.handle(json{{"removeTarget", 2}}).ok());
    EXPECT_EQ(db->listen_targets(kDb), 2u);
  }
  // The two targets left in kDb were never removed by request; the end of their streams took them
  // off the count.
  EXPECT_EQ(db->listen_targets(kDb), 0u);
  EXPECT_EQ(db->listen_targets(other), 0u);
}

TEST(ListenStream, DeniedTargetGetsPermissionDeniedCause) {
  struct DenyLists : lc::security::AccessPolicy {
    bool allows(const lc::security::Principal*, const lc::security::AccessRequest& r) const override {
      return r.op != lc::security::Op::List;
    }
  };
  auto db = memory_database(std::make_shared<DenyLists>());
  Recorder rec;
  ListenStream listen(*db, kDb, anonymous, rec.send());
  // As with a malformed query, a denied list ends only the target: handle() returns ok and the
  // reason travels in the cause.
  ASSERT_TRUE(listen.handle(query_target(2, R"({"from":[{"collectionId":"m"}]})")).ok());
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0]["targetChange"]["cause"],
            json::parse(R"({"code":7,"message":"Missing or insufficient permissions."})"));
}

// A request the stream cannot take fails it with an error the client sees and
// acts on (it opens a new stream); none is dropped in silence, which would
// leave the client waiting for targets that never come.
TEST(ListenStream, EveryRefusedRequestIsAnsweredWithAnError) {
  auto db = memory_database();
  // In order: an array, a bare string, a database other than the stream's, ids given as text for
  // removing and for adding, and a request with no target operation. The third needs the j
  // delimiter because its text contains a parenthesis followed by a quote, which would end a plain
  // raw string.
  const char* cases[] = {
      R"([])",
      R"("addTarget")",
      R"j({"database":"projects/other/databases/(default)","addTarget":{"targetId":2}})j",
      R"({"removeTarget":"2"})",
      R"({"addTarget":{"targetId":"2"}})",
      R"({"labels":{"goog-listen-tags":"limbo-document"}})",
  };
  for (const char* request : cases) {
    // Each case gets its own recorder and stream, since a refused request fails the stream and
    // would spoil the cases after it.
    Recorder rec;
    ListenStream listen(*db, kDb, anonymous, rec.send());
    // Unlike a bad target, these make handle() itself return the error, and the client gets a
    // top-level error message.
    const Status s = listen.handle(json::parse(request));
    EXPECT_EQ(s.code, Code::InvalidArgument) << request;
    ASSERT_EQ(rec.messages.size(), 1u) << request;
    EXPECT_EQ(rec.messages[0]["error"]["code"], 3) << request;
    EXPECT_EQ(rec.messages[0]["error"]["status"], "INVALID_ARGUMENT") << request;
  }
}

TEST(Streams, BadTokenFailsTheStreamUnauthenticated) {
  auto db = memory_database();
  Recorder rec;
  // No principal, and a message saying why. Both kinds of stream must turn this into
  // Unauthenticated on their first request.
  auto bad_token = [] { return lc::security::AuthResult{std::nullopt, "ID token has expired."}; };
  ListenStream listen(*db, kDb, bad_token, rec.send());
  auto s = listen.handle({{"addTarget", {{"targetId", 2}, {"documents", {{"documents", {name("u/a")}}}}}}});
  EXPECT_EQ(s.code, Code::Unauthenticated);
  EXPECT_EQ(rec.messages.at(0)["error"]["status"], "UNAUTHENTICATED");

  WriteStream write(*db, kDb, bad_token, rec.send(), "s1");
  EXPECT_EQ(write.handle({{"database", kDb}}).code, Code::Unauthenticated);
}

TEST(WriteStream, HandshakeThenOneReplyPerRequestAndNothingAfterAFailure) {
  auto db = memory_database();
  Recorder rec;
  WriteStream write(*db, kDb, anonymous, rec.send(), "s1");
  // The first request only opens the stream. Its reply carries a stream token and no write
  // results.
  ASSERT_TRUE(write.handle({{"database", kDb}}).ok());
  EXPECT_TRUE(rec.messages.at(0).contains("streamToken"));
  EXPECT_FALSE(rec.messages.at(0).contains("writeResults"));
  rec.messages.clear();
  json ok = {{"streamToken", "x"},
             {"writes", json::array({json::parse(R"({"update":{"name":")" + name("c/a") + R"(","fields":{}}})"),
                                     json::parse(R"({"delete":")" + name("c/zz") + R"("})")})}};
  ASSERT_TRUE(write.handle(ok).ok());
  ASSERT_EQ(rec.messages.size(), 1u);
  // Deleting c/zz, which does not exist, is no failure and still takes its place in the results,
  // so two writes give two results.
  EXPECT_EQ(rec.messages[0]["writeResults"].size(), 2u);
  EXPECT_TRUE(rec.messages[0].contains("commitTime"));
  json bad = {{"streamToken", "x"},
              {"writes", json::array({json::parse(R"({"update":{"name":")" + name("c/a") +
                                                  R"(","fields":{}},"currentDocument":{"exists":false}})")})}};
  // The request above created c/a, so a precondition that it must not exist fails with
  // AlreadyExists.
  EXPECT_EQ(write.handle(bad).code, Code::AlreadyExists);
  EXPECT_EQ(rec.messages.back()["error"]["status"], "ALREADY_EXISTS");
  // Taken after the error message has arrived. The valid request that follows must be refused
  // without adding to this count.
  const size_t count = rec.messages.size();
  EXPECT_FALSE(write.handle(ok).ok());  // the client re-sends on a new stream
  EXPECT_EQ(rec.messages.size(), count);
}

TEST(Database, RefusesDocumentsOverOneMebibyte) {
  auto db = memory_database();
  // 600 * 1024 is 614400 bytes. Two such fields make 1228800, over the limit of 1048576, while one
  // field stays below it, as the last commit shows.
  const std::string big(600 * 1024, 'x');
  auto r = db->commit({set_write("c/d", json{{"a", {{"stringValue", big}}}, {"b", {{"stringValue", big}}}}.dump())},
                      nullptr);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.status().code, Code::InvalidArgument);
  EXPECT_FALSE(db->get(kDb, "c/d")->has_value());
  EXPECT_TRUE(db->commit({set_write("c/d", json{{"a", {{"stringValue", big}}}}.dump())}, nullptr).ok());
}

TEST(Store, FileStoreKeepsDocumentsAndTheClockAcrossReopen) {
  // The process id keeps test runs going on at the same time from sharing a file.
  const auto file = std::filesystem::temp_directory_path() / ("lc-store-" + std::to_string(lc::files::process_id()) + ".sqlite3");
  int64_t last_commit = 0;
  {
    auto store = Store::open(file.string());
    ASSERT_TRUE(store.ok()) << store.status().message;
    Database db(std::move(*store), nullptr);
    auto r = db.commit({set_write("u/a", R"({"n":{"integerValue":"7"}})"), set_write("u/b", R"({})")}, nullptr);
    ASSERT_TRUE(r.ok());
    auto deleted = db.commit({delete_write("u/b")}, nullptr);
    ASSERT_TRUE(deleted.ok());
    last_commit = deleted->commit_us;
  }
  {
    auto store = Store::open(file.string());
    ASSERT_TRUE(store.ok());
    // The stored floor may run ahead of the last commit, by a bounded amount.
    EXPECT_GE((*store)->last_commit_time(), last_commit);
    // The floor may be stored ahead of the commits, but a large lead would push the times after a
    // reopen far into the future, so the lead has an upper limit too.
    EXPECT_LE((*store)->last_commit_time(), last_commit + Store::kClockFloorAheadUs);
    Database db(std::move(*store), nullptr);
    auto a = db.get(kDb, "u/a");
    ASSERT_TRUE(a.ok() && a->has_value());
    EXPECT_EQ((*a)->fields, json::parse(R"({"n":{"integerValue":"7"}})"));
    EXPECT_FALSE(db.get(kDb, "u/b")->has_value());
    // Times handed out after a restart never go back.
    EXPECT_GT(db.commit({set_write("u/c", "{}")}, nullptr)->commit_us, last_commit);
  }
  // Write-ahead logging puts -wal and -shm files next to the database. Removing a file that is not
  // there is no error, so this works whether or not SQLite has already cleaned them up.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
}

// Each COMMIT runs while a reader holds the snapshot from before it, so
// SQLite's own checkpoint inside COMMIT never completes; the store must
// checkpoint afterwards or the write-ahead log grows with every commit.
TEST(Store, WriteAheadLogStaysBoundedUnderSteadyCommits) {
  const auto file = std::filesystem::temp_directory_path() / ("lc-wal-" + std::to_string(lc::files::process_id()) + ".sqlite3");
  {
    auto store = Store::open(file.string());
    ASSERT_TRUE(store.ok()) << store.status().message;
    Database db(std::move(*store), nullptr);
    const std::string text(60'000, 'x');
    // Twenty documents are rewritten ten times each, so the database stays small while the log
    // keeps receiving pages.
    for (int i = 0; i < 200; ++i) {
      // Each write changes its document (a write that changes nothing stores nothing).
      const std::string fields = R"({"text":{"stringValue":")" + std::to_string(i) + text + R"("}})";
      ASSERT_TRUE(db.commit({set_write("notes/n" + std::to_string(i % 20), fields)}, nullptr).ok());
    }
    // 200 commits of about 15 pages each would leave some 17 MB of log.
    const auto wal = std::filesystem::file_size(file.string() + "-wal");
    // Allows two checkpoint intervals of 4096-byte pages, plus 1 MiB of slack.
    EXPECT_LT(wal, 2u * Store::kCheckpointFrames * 4096 + (1u << 20)) << wal;
  }
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
}

TEST(Store, RefusesAFileThatIsNotADatabase) {
  const auto file = std::filesystem::temp_directory_path() / ("lc-garbage-" + std::to_string(lc::files::process_id()));
  // The temporary stream closes at the end of the statement, so all 8192 bytes are in the file
  // before the store opens it.
  std::ofstream(file) << std::string(8192, 'g');
  auto store = Store::open(file.string());
  EXPECT_FALSE(store.ok());
  std::filesystem::remove(file);
}

// Group commit: commits waiting together share one SQLite transaction and one
// sync, yet each keeps its own outcome, sees the commits before it, and is
// acknowledged only once the group is on disk.
namespace group_commit {

// A fresh database file, removed with its WAL afterwards.
struct DatabaseFile {
  // The counter tells apart files made within one process, and the process id tells processes
  // apart.
  std::filesystem::path file = std::filesystem::temp_directory_path() /
                               ("lc-group-" + std::to_string(lc::files::process_id()) + "-" + std::to_string(counter()++) + ".sqlite3");
  static int& counter() {
    static int n = 0;
    return n;
  }
  // EXPECT_ is used here and in the helpers below because the ASSERT_ macros return without a
  // value, which does not compile in a function that has to return one.
  std::unique_ptr<Database> open() {
    auto store = Store::open(file.string());
    EXPECT_TRUE(store.ok()) << store.status().message;
    return std::make_unique<Database>(std::move(*store), nullptr);
  }
  // Whether another connection sees the document: it is committed, not
  // just staged.
  bool committed(const std::string& path) const {
    // A separate read-only connection sees only committed data, whereas the database's own
    // connection could also see its open transaction. The statement is declared after the
    // connection wrapper and so is destroyed before it.
    sqlite3* raw = nullptr;
    sqlite3_open_v2(file.string().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    lc::sqlite::Connection db(raw);
    lc::sqlite::Statement s(raw, "SELECT 1 FROM documents WHERE path=?1");
    s.bind(1, path);
    return s.step() == SQLITE_ROW;
  }
  // Runs after the database has closed only if the Database is declared after this object, as the
  // tests below do.
  ~DatabaseFile() {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
  }
};

// An update that gives NotFound for a missing document and otherwise replaces it with empty
// fields, since it has no mask.
Write must_exist(const std::string& path) {
  auto w = parse_write(json::parse(R"({"update":{"name":")" + name(path) +
                                   R"(","fields":{}},"currentDocument":{"exists":true}})"));
  EXPECT_TRUE(w.ok());
  return *w;
}

Write increment(const std::string& path) {
  auto w = parse_write(json::parse(R"({"update":{"name":")" + name(path) +
                                   R"("},"updateMask":{"fieldPaths":[]},"updateTransforms":[{"fieldPath":"n","increment":{"integerValue":"1"}}]})"));
  EXPECT_TRUE(w.ok());
  return *w;
}

// Needs done as well as code, because code starts as Ok and could not tell an unanswered commit
// from a successful one.
struct Outcome {
  bool done = false;
  Code code = Code::Ok;
  json write_results;
};

// The callback keeps a reference, so the Outcome must not move or go away before the commit is
// answered.
CommitDone record(Outcome& o) {
  return [&o](Result<CommitResult> r) {
    o.done = true;
    o.code = r.ok() ? Code::Ok : r.status().code;
    if (r.ok()) o.write_results = r->write_results;
  };
}

}  // namespace group_commit

using namespace group_commit;

TEST(GroupCommit, EachCommitOfAGroupKeepsItsOwnOutcome) {
  DatabaseFile f;
  auto db = f.open();
  std::deque<std::function<void()>> loop;  // the event loop, run by hand
  // Tasks are only queued, so nothing runs until the test calls it. With false as the second
  // member, the whole group, answers included, is finished within that one task.
  db->use_pipeline({[&loop](std::function<void()> task) { loop.push_back(std::move(task)); }, false});
  auto chain = std::make_shared<CommitChain>();

  // The rows form one group, and their order matters: the increment and the later update of a need
  // the first row. The two rows that share a chain act like one client stream, so the failure of
  // the first aborts the second although its write is valid alone. The last row has no chain and
  // is not affected.
  const struct {
    const char* what;
    std::vector<Write> writes;
    std::shared_ptr<CommitChain> chain;
    Code expected;
  } cases[] = {
      {"creates a", {set_write("g/a", R"({"n":{"integerValue":"1"}})")}, nullptr, Code::Ok},
      {"needs a missing document", {must_exist("g/missing")}, nullptr, Code::NotFound},
      {"sees a from earlier in the group", {increment("g/a")}, nullptr, Code::Ok},
      {"updates a, which now exists", {must_exist("g/a")}, nullptr, Code::Ok},
      {"first of a stream fails", {must_exist("g/none")}, chain, Code::NotFound},
      {"later one of that stream is refused", {set_write("g/refused", "{}")}, chain, Code::Aborted},
      {"creates c", {set_write("g/c", "{}")}, nullptr, Code::Ok},
  };
  // Sized before any commit is sent, because growing the vector would move the outcomes that the
  // callbacks refer to.
  std::vector<Outcome> outcomes(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    db->commit_async(cases[i].writes, std::nullopt, record(outcomes[i]), cases[i].chain);

  for (const auto& o : outcomes) EXPECT_FALSE(o.done) << "answered before its group ran";
  EXPECT_FALSE(f.committed("g/a"));
  // Seven commits have queued a single task, so the later ones joined the group that was already
  // waiting.
  ASSERT_EQ(loop.size(), 1u);
  auto task = std::move(loop.front());
  loop.pop_front();
  task();

  EXPECT_EQ(db->groups_committed(), 1u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_TRUE(outcomes[i].done) << cases[i].what;
    EXPECT_EQ(outcomes[i].code, cases[i].expected) << cases[i].what;
  }
  // Index 2 is the increment: the first row stored 1, and the result of 2 shows that it saw that
  // write within the same transaction.
  EXPECT_EQ(outcomes[2].write_results[0]["transformResults"][0], json::parse(R"({"integerValue":"2"})"));
  // What failed left nothing behind; what succeeded is all there.
  EXPECT_FALSE(db->get(kDb, "g/missing")->has_value());
  EXPECT_FALSE(db->get(kDb, "g/none")->has_value());
  EXPECT_FALSE(db->get(kDb, "g/refused")->has_value());
  EXPECT_TRUE(db->get(kDb, "g/c")->has_value());
  EXPECT_TRUE(f.committed("g/c"));
}

TEST(GroupCommit, AcknowledgesOnlyWhatIsAlreadyCommitted) {
  DatabaseFile f;
  auto db = f.open();
  boost::asio::io_context io;
  // Keeps the context alive while the sync runs on its thread and no handler is queued. Without it
  // run_one() would find no work and stop the context, and the loop below would spin forever.
  auto guard = boost::asio::make_work_guard(io);
  db->use_pipeline({[&io](std::function<void()> task) { boost::asio::post(io, std::move(task)); }, true});

  struct Observer : CommitObserver {
    std::vector<std::string> paths;
    void on_commit(const std::string&, const std::vector<ChangedDocument>& changes, int64_t) override {
      for (const auto& c : changes) paths.push_back(c.path);
    }
  } observer;
  db->add_observer(&observer);

  const std::vector<std::string> paths = {"a/1", "a/2", "a/3", "a/4"};
  std::vector<std::string> acknowledged;
  std::vector<bool> visible_when_acknowledged;
  std::vector<size_t> heard_by_listeners;
  bool follow_up_acknowledged = false;
  for (const auto& path : paths) {
    // Takes its own copy of path, since the callback runs after the loop has moved on; the rest is
    // shared by reference.
    db->commit_async({set_write(path, "{}")}, std::nullopt, [&, path](Result<CommitResult> r) {
      ASSERT_TRUE(r.ok()) << r.status().message;
      acknowledged.push_back(path);
      // Asked through another connection at the moment of the answer, so an answer sent before the
      // transaction was committed would be recorded as false.
      visible_when_acknowledged.push_back(f.committed(path));
      // How many changes the observer has heard of so far. Zero for all four means that every
      // writer in the group is answered before the first listener is told.
      heard_by_listeners.push_back(observer.paths.size());
      // A writer that commits again as soon as it hears back.
      if (path == paths.front()) {
        // Commits from inside a callback, while the first group is still being answered, so the
        // database has to accept new work at that point.
        db->commit_async({set_write("b/1", "{}")}, std::nullopt,
                         [&](Result<CommitResult> again) { follow_up_acknowledged = again.ok(); });
      }
    });
  }
  // The sync runs on its own thread; its end comes back through the loop.
  while (!follow_up_acknowledged) io.run_one();
  // The observer is declared after the database and is destroyed first, so the database must let
  // go of the pointer before that.
  db->remove_observer(&observer);

  EXPECT_EQ(acknowledged, paths) << "in the order sent";
  EXPECT_EQ(visible_when_acknowledged, std::vector<bool>(paths.size(), true));
  EXPECT_EQ(heard_by_listeners, std::vector<size_t>(paths.size(), 0)) << "writers hear before listeners";
  // The commit made while the first group was being answered forms the
  // second group, and its listeners hear of it after the first group's.
  EXPECT_EQ(observer.paths, (std::vector<std::string>{"a/1", "a/2", "a/3", "a/4", "b/1"}));
  // The four commits sent together make one group and the follow-up makes the other.
  EXPECT_EQ(db->groups_committed(), 2u);
}
