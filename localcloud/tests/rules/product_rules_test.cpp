// The product's access rules (firebase/firestore.rules, as built in) as one
// table: for every rule an allowed case and the denials that matter. Alice
// ("alice") is the caller unless a row says otherwise; "bob" is another
// student. Alice holds the username "alice".
#include "rules/rules_policy.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace lc::rules {
namespace {

using security::AccessRequest;
using security::Op;
using security::Principal;
using Json = nlohmann::json;

// Wraps text in its typed form. The rows below use these helpers so that fields have the shape a
// request would carry.
Json S(const std::string& s) { return {{"stringValue", s}}; }
Json N(int n) { return {{"integerValue", std::to_string(n)}}; }
// An empty list becomes an arrayValue without a "values" key, not one with an empty list under it.
// The row in which the last participant leaves a challenge depends on the rules reading that shape
// as an empty list.
Json A(std::vector<std::string> uids) {
  Json values = Json::array();
  for (const auto& u : uids) values.push_back(S(u));
  return {{"arrayValue", uids.empty() ? Json::object() : Json{{"values", values}}}};
}

// A complete challenge in which the creator, the participants and the title can vary. Two calls
// that differ in one argument give a before and an after that differ in just that field, which is
// what the rows on joining and leaving need.
Json challenge(const std::string& creator, std::vector<std::string> participants, const std::string& title = "Finals") {
  return {{"type", S("goal")}, {"title", S(title)}, {"goalSeconds", N(36000)}, {"days", N(7)},
          {"createdBy", S(creator)}, {"participants", A(std::move(participants))}, {"code", S("ABC234")}};
}

// A room that satisfies the create rule when owner is the caller. Rows that expect a refusal start
// from it and spoil one thing, such as the id or an extra field, so that the refusal has a single
// cause.
Json room(const std::string& owner) {
  return {{"name", S("Study")}, {"isPublic", Json{{"booleanValue", true}}}, {"code", S("ABC234")},
          {"ownerId", S(owner)}, {"createdAt", N(1)}};
}

// The username claims the rules look up with getAfter().
class Claims final : public security::DocumentReader {
 public:
  // The flag is ignored, so the claims look the same before and after the request. alice and bob
  // are held by their namesakes and other usernames by nobody. A profile that takes the username
  // "bob" therefore finds a claim whose uid is not Alice's and is refused.
  Read read(const std::string& path, bool) const override {
    if (path == "usernames/alice") return {false, Json{{"uid", S("alice")}}};
    if (path == "usernames/bob") return {false, Json{{"uid", S("bob")}}};
    return {};
  }
};

// Loads the built-in rules. If they do not compile, the error is recorded and a null pointer
// returned, so callers assert on the result before they use it.
std::shared_ptr<RulesPolicy> product() {
  std::string error;
  auto rules = RulesPolicy::product(error);
  EXPECT_TRUE(rules) << error;
  return rules;
}

// One request and the decision expected for it. before is the stored document and after the one to
// be written; an empty optional reaches the rules as a null pointer, meaning there is no such
// document. An empty map is something else: a document without fields.
struct Row {
  const char* name;
  bool allowed;
  Op op;
  std::string path;
  std::optional<Json> before;
  std::optional<Json> after;
  std::string who = "alice";  // empty: not signed in
};

// Rows do not build on one another: nothing is stored between them, so a row must spell out what
// already exists. The operation has to agree with that. Claiming a taken username is an Update
// from bob's claim to Alice's, because the document is already there, while claiming a free one is
// a Create with no before.
std::vector<Row> table() {
  // The username matches the claim that the reader reports for Alice, so creating and updating
  // with this profile passes the lookup.
  Json profile = {{"username", S("alice")}, {"displayName", S("Alice")}, {"totalSeconds", N(0)}};
  Json member = {{"uid", S("alice")}, {"name", S("Alice")}, {"studying", Json{{"booleanValue", true}}}};
  // Serves in two roles: as the stored desk of another student, which Alice may not change or
  // delete, and as a new document under her own id whose uid is not hers.
  Json bobMember = {{"uid", S("bob")}, {"name", S("Bob")}};
  Json progress = {{"uid", S("alice")}, {"seconds", N(0)}};
  Json link = {{"username", S("bob")}, {"displayName", S("Bob")}};
  // For challenges the comparison of before and after decides. Going from [bob] to [bob, alice]
  // adds the caller and is allowed, and so is the way back. [bob] to [bob, carol] changes someone
  // else's entry, and [bob, carol] to [carol, bob] changes the order without adding or removing
  // the caller; both are refused. Message length has its boundary tested on both sides, with 300
  // characters allowed and 301 refused. Where wrong types are sent, the uid is correct, so the
  // type is what causes the refusal.
  return {
      // Not signed in: nothing at all.
      {"anonymous read of a profile", false, Op::Get, "users/alice", {}, {}, ""},
      {"anonymous room list", false, Op::List, "rooms", {}, {}, ""},

      // Profiles.
      {"read any profile", true, Op::Get, "users/bob", profile, {}},
      {"query profiles by id", true, Op::List, "users", {}, {}},
      {"create own profile", true, Op::Create, "users/alice", {}, profile},
      {"create own profile under a username she does not hold", false, Op::Create, "users/alice", {},
       Json{{"username", S("bob")}}},
      {"create own profile without a username", false, Op::Create, "users/alice", {}, Json{{"displayName", S("A")}}},
      {"rename own profile to a username she does not hold", false, Op::Update, "users/alice", profile,
       Json{{"username", S("bob")}, {"displayName", S("Alice")}, {"totalSeconds", N(0)}}},
      {"update own profile", true, Op::Update, "users/alice", profile, profile},
      {"write someone else's profile", false, Op::Update, "users/bob", profile, profile},
      {"create someone else's profile", false, Op::Create, "users/bob", {}, profile},
      {"delete someone else's profile", false, Op::Delete, "users/bob", profile, {}},

      // Sessions and tasks: the owner only, reads included.
      {"add own session", true, Op::Create, "users/alice/sessions/s1", {}, Json{{"seconds", N(60)}}},
      {"read own sessions", true, Op::List, "users/alice/sessions", {}, {}},
      {"add a session to someone else", false, Op::Create, "users/bob/sessions/s1", {}, Json{{"seconds", N(60)}}},
      {"read someone else's sessions", false, Op::List, "users/bob/sessions", {}, {}},
      {"update own task", true, Op::Update, "users/alice/tasks/t1", Json{{"done", Json{{"booleanValue", false}}}},
       Json{{"done", Json{{"booleanValue", true}}}}},
      {"delete own task", true, Op::Delete, "users/alice/tasks/t1", Json::object(), {}},
      {"delete someone else's task", false, Op::Delete, "users/bob/tasks/t1", Json::object(), {}},
      {"unknown sub-collection of own profile", false, Op::Create, "users/alice/secrets/x", {}, Json::object()},

      // Username claims.
      {"read any claim", true, Op::Get, "usernames/bob", Json{{"uid", S("bob")}}, {}},
      {"list all claims", false, Op::List, "usernames", {}, {}},
      {"claim a free username", true, Op::Create, "usernames/alice", {}, Json{{"uid", S("alice")}}},
      {"claim a free username for someone else", false, Op::Create, "usernames/zed", {}, Json{{"uid", S("bob")}}},
      {"claim a taken username", false, Op::Update, "usernames/bob", Json{{"uid", S("bob")}}, Json{{"uid", S("alice")}}},
      {"delete own claim", true, Op::Delete, "usernames/alice", Json{{"uid", S("alice")}}, {}},
      {"delete someone else's claim", false, Op::Delete, "usernames/bob", Json{{"uid", S("bob")}}, {}},
      {"delete a claim that does not exist", false, Op::Delete, "usernames/none", {}, {}},

      // Friend links, written on both sides by either friend.
      {"write own friend link", true, Op::Create, "users/alice/friends/bob", {}, link},
      {"write the friend's side", true, Op::Create, "users/bob/friends/alice", {}, link},
      {"delete the friend's side", true, Op::Delete, "users/bob/friends/alice", link, {}},
      {"list own friends", true, Op::List, "users/alice/friends", {}, {}},
      {"write a link between two other students", false, Op::Create, "users/bob/friends/carol", {}, link},
      {"list someone else's friends", false, Op::List, "users/bob/friends", {}, {}},

      // Rooms.
      {"list rooms", true, Op::List, "rooms", {}, {}},
      {"read a private room by id", true, Op::Get, "rooms/r1", Json{{"isPublic", Json{{"booleanValue", false}}}}, {}},
      {"create a room", true, Op::Create, "rooms/r1", {}, room("alice")},
      {"create a room under a built-in room's id", false, Op::Create, "rooms/cafe", {}, room("alice")},
      {"create a room with a field the app never writes", false, Op::Create, "rooms/r1", {},
       [] { Json r = room("alice"); r["admin"] = Json{{"booleanValue", true}}; return r; }()},
      {"create a room owned by someone else", false, Op::Create, "rooms/r1", {}, Json{{"ownerId", S("bob")}}},
      {"change a room", false, Op::Update, "rooms/r1", Json{{"ownerId", S("alice")}}, Json{{"ownerId", S("alice")}}},
      {"delete a room", false, Op::Delete, "rooms/r1", Json{{"ownerId", S("alice")}}, {}},
      {"read members of a built-in room", true, Op::List, "rooms/cafe/members", {}, {}},
      {"write own member document", true, Op::Create, "rooms/cafe/members/alice", {}, member},
      {"update own member document", true, Op::Update, "rooms/cafe/members/alice", member, member},
      {"leave a room", true, Op::Delete, "rooms/cafe/members/alice", member, {}},
      {"write another student's member document", false, Op::Update, "rooms/cafe/members/bob", bobMember, member},
      {"own member document naming someone else", false, Op::Create, "rooms/cafe/members/alice", {}, bobMember},
      {"delete another student's member document", false, Op::Delete, "rooms/cafe/members/bob", bobMember, {}},
      {"read messages", true, Op::List, "rooms/cafe/messages", {}, {}},
      {"send a message", true, Op::Create, "rooms/cafe/messages/m1", {}, Json{{"uid", S("alice")}, {"text", S("hi")}}},
      {"send a message of 300 characters", true, Op::Create, "rooms/cafe/messages/m1", {},
       Json{{"uid", S("alice")}, {"text", S(std::string(300, 'x'))}}},
      {"send a message of 301 characters", false, Op::Create, "rooms/cafe/messages/m1", {},
       Json{{"uid", S("alice")}, {"text", S(std::string(301, 'x'))}}},
      {"send a message whose text is not text", false, Op::Create, "rooms/cafe/messages/m1", {},
       Json{{"uid", S("alice")}, {"text", N(5)}}},
      {"own desk whose name is not text", false, Op::Create, "rooms/cafe/members/alice", {},
       Json{{"uid", S("alice")}, {"name", N(5)}}},
      {"own desk whose studying is not a bool", false, Op::Create, "rooms/cafe/members/alice", {},
       Json{{"uid", S("alice")}, {"studying", S("yes")}}},
      {"own desk with a field the app never writes", false, Op::Create, "rooms/cafe/members/alice", {},
       Json{{"uid", S("alice")}, {"admin", Json{{"booleanValue", true}}}}},
      {"send a message as someone else", false, Op::Create, "rooms/cafe/messages/m1", {}, Json{{"uid", S("bob")}, {"text", S("hi")}}},
      {"edit a message", false, Op::Update, "rooms/cafe/messages/m1", Json{{"uid", S("alice")}}, Json{{"uid", S("alice")}}},
      {"delete a message", false, Op::Delete, "rooms/cafe/messages/m1", Json{{"uid", S("alice")}}, {}},

      // Challenges.
      {"query challenges", true, Op::List, "challenges", {}, {}},
      {"read a challenge", true, Op::Get, "challenges/c1", challenge("bob", {"bob"}), {}},
      {"create a challenge", true, Op::Create, "challenges/c1", {}, challenge("alice", {"alice"})},
      {"create a challenge in someone else's name", false, Op::Create, "challenges/c1", {}, challenge("bob", {"bob"})},
      {"create a challenge with others enrolled", false, Op::Create, "challenges/c1", {}, challenge("alice", {"alice", "bob"})},
      {"join a challenge", true, Op::Update, "challenges/c1", challenge("bob", {"bob"}), challenge("bob", {"bob", "alice"})},
      {"join again (no change)", true, Op::Update, "challenges/c1", challenge("bob", {"bob", "alice"}), challenge("bob", {"bob", "alice"})},
      {"leave a challenge", true, Op::Update, "challenges/c1", challenge("bob", {"bob", "alice"}), challenge("bob", {"bob"})},
      {"creator leaves, last one out", true, Op::Update, "challenges/c1", challenge("alice", {"alice"}), challenge("alice", {})},
      {"add another uid to participants", false, Op::Update, "challenges/c1", challenge("bob", {"bob"}), challenge("bob", {"bob", "carol"})},
      {"remove another uid from participants", false, Op::Update, "challenges/c1", challenge("bob", {"bob", "carol"}), challenge("bob", {"carol"})},
      {"join and rename at once", false, Op::Update, "challenges/c1", challenge("bob", {"bob"}), challenge("bob", {"bob", "alice"}, "Mine")},
      {"reorder participants", false, Op::Update, "challenges/c1", challenge("bob", {"bob", "carol"}), challenge("bob", {"carol", "bob"})},
      {"delete own challenge", true, Op::Delete, "challenges/c1", challenge("alice", {"alice"}), {}},
      {"delete someone else's challenge", false, Op::Delete, "challenges/c1", challenge("bob", {"bob", "alice"}), {}},
      {"read progress board", true, Op::List, "challenges/c1/progress", {}, {}},
      {"write own progress", true, Op::Create, "challenges/c1/progress/alice", {}, progress},
      {"update own progress", true, Op::Update, "challenges/c1/progress/alice", progress, progress},
      {"write another student's progress", false, Op::Update, "challenges/c1/progress/bob", Json{{"uid", S("bob")}}, progress},
      {"delete own progress", false, Op::Delete, "challenges/c1/progress/alice", progress, {}},

      // Everything else.
      {"unknown collection", false, Op::Get, "admin/config", Json::object(), {}},
      {"empty path segment", false, Op::Get, "users//x", {}, {}},
      {"get on a collection path", false, Op::Get, "users", {}, {}},
      {"list on a document path", false, Op::List, "rooms/r1", {}, {}},
      {"too deep", false, Op::Create, "rooms/r1/members/alice/x/y", {}, member},
  };
}

TEST(ProductRules, Table) {
  auto rules = product();
  ASSERT_TRUE(rules);
  // One reader serves the whole table, as it holds no state that a row could change.
  Claims claims;
  // The vector returned by table() lives until the loop ends, so the pointers taken into a row
  // below stay valid for its request.
  for (const auto& row : table()) {
    Principal who{row.who, row.who + "@example.com", row.who};
    // An empty optional must become a null pointer here; dereferencing it to pass some default
    // document would turn "does not exist" into "exists".
    AccessRequest request{row.op, row.path, row.before ? &*row.before : nullptr, row.after ? &*row.after : nullptr};
    request.reader = &claims;
    // A principal is built for anonymous rows too, but with an empty uid. Passing null in its
    // place matters: the rules must see no caller at all, not a signed-in one whose uid is empty.
    EXPECT_EQ(rules->allows(row.who.empty() ? nullptr : &who, request), row.allowed) << row.name;
  }
}

TEST(ProductRules, OddFieldShapesAreRefusedNotTrusted) {
  auto rules = product();
  ASSERT_TRUE(rules);
  Principal alice{"alice", "", ""};
  // A uid of the wrong type: a number where the rules compare with the caller's uid, which is
  // text.
  Json notStrings = {{"uid", Json{{"integerValue", "1"}}}};
  // The raw text equals Alice's uid, so an evaluator that accepted a value without its type
  // wrapper would grant her the claim below.
  Json bare = {{"uid", "alice"}};  // not in REST form
  // Not even a map, so a lookup of a field in it has nothing to search and must end in a denial,
  // not an exception.
  Json weird = Json::array();
  // Each shape is tried in the roles a document can have: as the new one in the creates, as the
  // stored one in the delete, and as both in the update. An exception that escaped from allows()
  // would fail the test as well, so malformed fields have to end as an ordinary denial.
  for (const Json* fields : {&notStrings, &bare, &weird}) {
    EXPECT_FALSE(rules->allows(&alice, {Op::Create, "usernames/x", nullptr, fields}));
    EXPECT_FALSE(rules->allows(&alice, {Op::Create, "rooms/r/messages/m", nullptr, fields}));
    EXPECT_FALSE(rules->allows(&alice, {Op::Delete, "challenges/c", fields, nullptr}));
    // Before and after are the same object, so nothing changes between them. The table allows an
    // update without change on a well-formed challenge, so here the shape of the document must be
    // what denies it.
    EXPECT_FALSE(rules->allows(&alice, {Op::Update, "challenges/c", fields, fields}));
  }
}

}  // namespace
}  // namespace lc::rules
