// The rules language on small files: each construct, the error semantics
// of && and ||, reads of other documents (getAfter inside a batch), list
// queries that can and cannot be proved, the read limit, and the refusal of
// what this server does not evaluate, with its position.
#include "rules/evaluator.hpp"
#include "rules/lexer.hpp"
#include "rules/parser.hpp"
#include "rules/regex.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace lc::rules {
namespace {

using Json = nlohmann::json;
using security::AccessRequest;
using security::Op;
using security::Principal;

Json S(const std::string& s) { return {{"stringValue", s}}; }
// Integers are carried as decimal text, so N(3) gives {"integerValue": "3"}, the form the
// evaluator is expected to read as an int.
Json N(int64_t n) { return {{"integerValue", std::to_string(n)}}; }

// Documents before the request and, for getAfter(), after it.
class Docs final : public security::DocumentReader {
 public:
  // Both maps are keyed by the path below the documents root, such as "names/ann", and hold the
  // document's typed fields. They are independent: a document untouched by the request would have
  // to be put in both.
  std::map<std::string, Json> before, after;
  mutable int reads = 0;
  // The flag alone selects the map. A path that is not there yields a default Read, which the
  // evaluator takes as a document that does not exist.
  Read read(const std::string& path, bool after_request) const override {
    ++reads;
    const auto& m = after_request ? after : before;
    auto it = m.find(path);
    if (it == m.end()) return {};
    return {false, it->second};
  }
};

// On a parse error the failure is recorded with the source text and a null pointer is returned, so
// callers must check the result before they dereference it.
std::unique_ptr<Ruleset> parse_ok(const std::string& text) {
  auto parsed = parse_rules(text);
  EXPECT_TRUE(parsed.rules) << parsed.error << "\n" << text;
  return std::move(parsed.rules);
}

// A file whose things/{id} documents are governed by one allow statement.
std::string file_with(const std::string& allow) {
  // The text lands inside match /things/{id}, so a condition may use id, database and the helper
  // inc(). It is pasted in unchanged: it must bring its own semicolons and may hold several allow
  // statements.
  return "rules_version = '2';\n"
         "service cloud.firestore {\n"
         "  match /databases/{database}/documents {\n"
         "    function inc(x) { let y = x + 1; return y; }\n"
         "    match /things/{id} {\n"
         "      " + allow + "\n"
         "    }\n"
         "  }\n"
         "}\n";
}

// Conditions in the tables count on exactly these four fields: size() == 4 and the hasOnly() rows
// break if one is added, and resource.data.l[5] has to stay out of range.
const Json kThing = {{"n", N(3)},
                     {"s", S("abc")},
                     {"l", {{"arrayValue", {{"values", {N(1), N(2)}}}}}},
                     {"m", {{"mapValue", {{"fields", {{"a", N(1)}}}}}}}};

// Decides a get of things/t1 holding kThing. A null caller here means Alice, not an anonymous
// request, so tests of a caller who is not signed in call evaluate() themselves. No reader is set,
// so conditions used with this helper should not look up other documents.
Decision get_thing(const Ruleset& rules, const Principal* who = nullptr) {
  static const Principal alice{"alice", "alice@example.com", "Alice"};
  AccessRequest r{Op::Get, "things/t1", &kThing, nullptr};
  // A fixed time keeps request.time independent of the clock of the machine running the test.
  r.time_us = 1'700'000'000'000'000;
  return evaluate(rules, who ? who : &alice, r);
}

// A condition and whether a get guarded by it is granted; shared by the table of constructs and
// the table of errors.
struct Case {
  const char* condition;
  bool allowed;
};

TEST(RulesLanguage, EachConstructEvaluates) {
  // Some rows rest on finer points. 7 / 2 is 3 because ints divide to an int, and 'é'.size() is 1
  // because characters are counted, not UTF-8 bytes. get() with a list walks into maps: ['m', 'a']
  // finds 1, while ['m', 'b'] falls back to 7. In a diff() the receiver is the new map and the
  // argument the old one, so {a, b} against {a, c} has b added and c removed; affectedKeys() joins
  // added, removed and changed keys and leaves out the unchanged u.
  const Case cases[] = {
      {"1 + 2 == 3 && 7 / 2 == 3 && 7 % 3 == 1 && 2 - 5 == -3", true},
      {"1 == 1.0 && 2.5 * 2 == 5.0 && 1 < 2 && 'a' < 'b' && 2 >= 2", true},
      {"'a' + 'b' == 'ab' && [1] + [2] == [1, 2]", true},
      {"request.auth.uid == 'alice' && request.auth.token.email == 'alice@example.com'", true},
      {"request.method == 'get' && request.time is timestamp && request.resource == null", true},
      {"resource.data.n == 3 && resource.id == 't1' && id == 't1' && database == '(default)'", true},
      {"resource.__name__ == /databases/$(database)/documents/things/$(id)", true},
      {"inc(1) == 2 && inc(inc(1)) == 3", true},
      {"resource.data.keys().hasAll(['n', 's']) && resource.data.keys().hasOnly(['n', 's', 'l', 'm'])", true},
      {"resource.data.keys().hasOnly(['n'])", false},
      {"resource.data.l.hasAny([2, 9]) && !resource.data.l.hasAny([8, 9])", true},
      {"resource.data.size() == 4 && resource.data.values().size() == 4", true},
      {"resource.data.get('zzz', 5) == 5 && resource.data.get(['m', 'a'], 0) == 1 && resource.data.get(['m', 'b'], 7) == 7", true},
      {"resource.data.m.a == 1 && resource.data['s'] == 'abc' && resource.data.l[1] == 2", true},
      {"'abc'.size() == 3 && 'ABC'.lower() == 'abc' && 'abc'.upper() == 'ABC' && 'é'.size() == 1", true},
      {"'abc'.matches('a.c') && 'a1'.matches('[a-z][0-9]') && 'aaa'.matches('a{2,3}') && 'ab'.matches('(a|b)+')", true},
      {"'abc'.matches('b')", false},  // the whole string must match
      {"2 in [1, 2] && 'n' in resource.data && !('q' in resource.data) && 1 in [1, 2].toSet()", true},
      {"resource.data.s is string && resource.data.n is int && resource.data.n is number && !(resource.data.n is float)", true},
      {"resource.data.l is list && resource.data.m is map && null is map == false", true},
      {"!(1 > 2) && (true ? 1 == 1 : false) && (false ? false : true)", true},
      {"{'a': 1, 'b': 2}.diff({'a': 1, 'c': 3}).addedKeys() == ['b'].toSet()", true},
      {"{'a': 1, 'b': 2}.diff({'a': 1, 'c': 3}).removedKeys() == ['c'].toSet()", true},
      {"{'a': 1, 'b': 2}.diff({'a': 9, 'b': 2}).changedKeys() == ['a'].toSet()", true},
      {"{'a': 0, 'c': 0, 'u': 0}.diff({'r': 0, 'c': 1, 'u': 0}).affectedKeys() == ['a', 'r', 'c'].toSet()", true},
      {"{'a': 0}.diff({'a': 0}).unchangedKeys() == ['a'].toSet()", true},
      {"[1, 2, 2].toSet().size() == 2 && [1, 2, 3].removeAll([2]) == [1, 3] && [1].concat([2]) == [1, 2]", true},
      {"int('12') == 12 && float(1) == 1.0 && string(5) == '5' && ['a', 'b'].join('-') == 'a-b'", true},
  };
  for (const auto& c : cases) {
    // A separate file per row keeps a condition that does not parse from hiding the results of the
    // others.
    auto rules = parse_ok(file_with(std::string("allow get: if ") + c.condition + ";"));
    // parse_ok has already recorded the failure; skipping the row avoids a null dereference and
    // lets the remaining rows run.
    if (!rules) continue;
    auto d = get_thing(*rules);
    EXPECT_EQ(d.allowed, c.allowed) << c.condition << "\n  " << d.reason;
  }
}

// An error denies, unless && or || settle the result without it; an error
// is never turned into true by negation or comparison.
TEST(RulesLanguage, ErrorsDenyUnlessShortCircuited) {
  // The missing field is tried on either side of || and &&, since the outcome must not depend on
  // which side fails. With || true the result is settled; with && true it is not, and the error
  // denies. The negated row and the != row would grant if an error were treated as false or as an
  // ordinary value. 9223372036854775807 is the largest 64-bit int, so adding 1 must be an error
  // and not wrap to a negative number. inc('x') fails inside the function, on text plus a number,
  // and that error reaches the caller's condition.
  const Case cases[] = {
      {"resource.data.missing == 1", false},
      {"resource.data.missing == 1 || true", true},
      {"true || resource.data.missing == 1", true},
      {"false && resource.data.missing == 1", false},
      {"resource.data.missing == 1 && false", false},
      {"resource.data.missing == 1 && true", false},
      {"!(resource.data.missing == 1)", false},
      {"resource.data.missing != 1", false},
      {"1 / 0 == 0 || true", true},
      {"1 / 0 == 0", false},
      {"'a' < 1", false},
      {"'a' + 1 == 'a1'", false},
      {"9223372036854775807 + 1 > 0", false},
      {"inc('x') == 1", false},
      {"resource.data.n", false},          // a number is not a decision
      {"resource.data.l[5] == 1", false},  // out of range
      {"request.resource.data.n == 1", false},  // no request.resource on a read
  };
  for (const auto& c : cases) {
    auto rules = parse_ok(file_with(std::string("allow get: if ") + c.condition + ";"));
    if (!rules) continue;
    auto d = get_thing(*rules);
    EXPECT_EQ(d.allowed, c.allowed) << c.condition << "\n  " << d.reason;
  }
}

TEST(RulesLanguage, AnyAllowStatementMayGrantAndTheOthersDoNotTakeItBack) {
  // The first statement fails on the missing field, but read covers get as well, and n is 3, so
  // the second statement grants. One statement's error therefore must not end the search.
  auto rules = parse_ok(file_with("allow get: if resource.data.missing; allow read: if resource.data.n == 3;"));
  ASSERT_TRUE(rules);
  EXPECT_TRUE(get_thing(*rules).allowed);
  // write stands for create, update and delete, so its true condition is no help to a get. The
  // reason must say that no statement applies, which differs from a condition that came out false.
  auto none = parse_ok(file_with("allow write: if true;"));
  ASSERT_TRUE(none);
  auto d = get_thing(*none);
  EXPECT_FALSE(d.allowed);
  EXPECT_NE(d.reason.find("no allow statement for get"), std::string::npos) << d.reason;
}

TEST(RulesLanguage, ACallerWhoIsNotSignedInHasNoAuth) {
  auto rules = parse_ok(file_with("allow get: if request.auth == null; allow list: if request.auth.uid == 'x';"));
  ASSERT_TRUE(rules);
  // The null passed as the caller makes request.auth null, and comparing that with null is an
  // ordinary true, not an error.
  AccessRequest get{Op::Get, "things/t1", &kThing, nullptr};
  EXPECT_TRUE(evaluate(*rules, nullptr, get).allowed);
  // Here the condition reads uid from a null auth. That is an error, so the list is denied.
  AccessRequest list{Op::List, "things", nullptr, nullptr};
  EXPECT_FALSE(evaluate(*rules, nullptr, list).allowed);
}

TEST(RulesLanguage, MatchesNestWildcardsBindAndRestWildcardsTakeAnyDepth) {
  // Four things are set up here: a nested match that still sees uid from the match around it, a
  // rest wildcard at the end that is compared with path literals, a rest wildcard at the front
  // with fixed segments after it, and no rule at all for other collections below a user.
  auto rules = parse_ok(
      "rules_version = '2';\n"
      "service cloud.firestore {\n"
      "  match /databases/{db}/documents {\n"
      "    match /users/{uid} {\n"
      "      allow get: if uid == request.auth.uid;\n"
      "      match /notes/{note} { allow get: if uid == request.auth.uid && note == 'n1'; }\n"
      "    }\n"
      "    match /open/{rest=**} { allow get: if rest == /a/b/c || rest == /x; }\n"
      "    match /{any=**}/deep/{d} { allow get: if d == 'yes'; }\n"
      "  }\n"
      "}\n");
  ASSERT_TRUE(rules);
  Principal alice{"alice", "", ""};
  // The requests carry no document, so the decision rests on the path, the names bound from it and
  // the caller's uid.
  auto allowed = [&](const std::string& path) {
    AccessRequest r{Op::Get, path, nullptr, nullptr};
    return evaluate(*rules, &alice, r).allowed;
  };
  EXPECT_TRUE(allowed("users/alice"));
  EXPECT_FALSE(allowed("users/bob"));
  EXPECT_TRUE(allowed("users/alice/notes/n1"));
  EXPECT_FALSE(allowed("users/alice/notes/n2"));
  EXPECT_FALSE(allowed("users/alice/other/n1"));  // rules do not cascade to unnamed sub-collections
  // rest takes the three segments after "open" and equals the path /a/b/c; the next check differs
  // in its last segment alone.
  EXPECT_TRUE(allowed("open/a/b/c"));
  EXPECT_FALSE(allowed("open/a/b/d"));
  EXPECT_FALSE(allowed("open/a/b"));  // not a document
  // The leading wildcard may take no segments at all, as here; in the next check it takes the four
  // segments x/y/z/w.
  EXPECT_TRUE(allowed("deep/yes"));
  EXPECT_TRUE(allowed("x/y/z/w/deep/yes"));
  EXPECT_FALSE(allowed("x/y/deep/no"));
  // The empty segment between the slashes must not bind to {uid} or be skipped over.
  EXPECT_FALSE(allowed("users//x"));
}

// create and update ask the same question, one through getAfter() and the other through get(), so
// the same documents can give opposite answers. delete uses both existence checks on one path and
// holds only if the document was there before and is gone afterwards.
const char* kClaims =
    "rules_version = '2';\n"
    "service cloud.firestore {\n"
    "  match /databases/{database}/documents {\n"
    "    match /profiles/{uid} {\n"
    "      allow create: if getAfter(/databases/$(database)/documents/names/$(request.resource.data.name)).data.uid == uid;\n"
    "      allow update: if get(/databases/$(database)/documents/names/$(request.resource.data.name)).data.uid == uid;\n"
    "      allow delete: if existsAfter(/databases/$(database)/documents/names/gone) == false\n"
    "                    && exists(/databases/$(database)/documents/names/gone);\n"
    "    }\n"
    "  }\n"
    "}\n";

// getAfter() and existsAfter() see the other writes of the same batch;
// get() and exists() see the documents as the request found them.
TEST(RulesLanguage, GetAfterSeesTheBatchAndGetDoesNot) {
  auto rules = parse_ok(kClaims);
  ASSERT_TRUE(rules);
  // names/ann exists only after the request and names/gone only before it. A lookup that consulted
  // the wrong map would turn each of the three decisions below around.
  Docs docs;
  docs.after["names/ann"] = {{"uid", S("alice")}};  // claimed in the same batch
  docs.before["names/gone"] = {{"uid", S("alice")}};  // released in the same batch
  Principal alice{"alice", "", ""};
  // The rules build the looked-up path from this field, so "ann" leads to names/ann.
  Json profile = {{"name", S("ann")}};
  AccessRequest create{Op::Create, "profiles/alice", nullptr, &profile};
  create.reader = &docs;
  EXPECT_TRUE(evaluate(*rules, &alice, create).allowed);
  AccessRequest update{Op::Update, "profiles/alice", &profile, &profile};
  update.reader = &docs;
  // The update looks names/ann up through get(), finds nothing in the earlier state and is denied
  // by the error, although the claim is present in docs.after.
  EXPECT_FALSE(evaluate(*rules, &alice, update).allowed);
  AccessRequest del{Op::Delete, "profiles/alice", &profile, nullptr};
  del.reader = &docs;
  EXPECT_TRUE(evaluate(*rules, &alice, del).allowed);
  // Reading a document that does not exist is an error, even compared with null.
  auto missing = parse_ok(file_with("allow get: if get(/databases/$(database)/documents/things/none) == null;"));
  // If a missing document read as null, this condition would be true; the denial shows that get()
  // fails before the comparison can hold.
  ASSERT_TRUE(missing);
  AccessRequest get{Op::Get, "things/t1", &kThing, nullptr};
  get.reader = &docs;
  EXPECT_FALSE(evaluate(*missing, &alice, get).allowed);
  // Someone else's claim does not do.
  Json other = {{"name", S("bob")}};
  // bob's claim must exist for this check to mean something. Without it the denial would come from
  // a missing document; with it, the lookup succeeds and 'bob' == 'alice' is false.
  docs.after["names/bob"] = {{"uid", S("bob")}};
  AccessRequest theirs{Op::Create, "profiles/alice", nullptr, &other};
  theirs.reader = &docs;
  EXPECT_FALSE(evaluate(*rules, &alice, theirs).allowed);
}

// Makes a condition with count lookups spread over distinct paths: reads(30, 3) asks for d0, d1
// and d2 ten times over. The documents do not exist, so each comparison with false holds and &&
// goes on to the next. The condition as a whole is true, which leaves the read limit as the one
// thing that can deny it.
std::string reads(int count, int distinct) {
  std::string cond = "true";
  for (int i = 0; i < count; ++i)
    cond += " && exists(/databases/$(database)/documents/things/d" + std::to_string(i % distinct) + ") == false";
  return file_with("allow get, create: if " + cond + ";");
}

TEST(RulesLanguage, AtMostTenDocumentReadsPerRequestAndTwentyPerBatch) {
  Docs docs;
  Principal alice{"alice", "", ""};
  // Parses the text anew and decides a get by Alice. Without a budget the limit for a single
  // request applies; with one, reads are charged to the caller's budget, which carries over from
  // call to call. A text that does not parse counts as denied.
  auto decide = [&](const std::string& text, security::ReadBudget* budget = nullptr) {
    auto rules = parse_ok(text);
    AccessRequest r{Op::Get, "things/t1", &kThing, nullptr};
    r.reader = &docs;
    r.budget = budget;
    return rules ? evaluate(*rules, &alice, r).allowed : false;
  };
  EXPECT_TRUE(decide(reads(10, 10)));
  EXPECT_FALSE(decide(reads(11, 11)));
  EXPECT_TRUE(decide(reads(30, 3)));  // a document read again counts once
  // A batch shares one budget of 20 across its writes.
  security::ReadBudget batch;
  // The budget remembers which documents were read. The first request below reads d0 to d9, which
  // makes 10. The second asks for d0 to d19, but only d10 to d19 are new, so the total is exactly
  // 20 and it passes. The third adds d20, the 21st document, and is denied. The order of the three
  // checks therefore matters.
  batch.limit = security::kBatchReadLimit;
  EXPECT_TRUE(decide(reads(10, 10), &batch));
  EXPECT_TRUE(decide(reads(20, 20), &batch));
  EXPECT_FALSE(decide(reads(21, 21), &batch));
}

// A list query is allowed only when the rules hold for every document it
// could return: known fields are those its equality filters fix.
TEST(RulesLanguage, ListQueriesAreAllowedOnlyWhenProvable) {
  // Both halves must be known from the query: the owner from an equality filter and the limit from
  // the query itself.
  auto rules = parse_ok(file_with(
      "allow list: if resource.data.owner == request.auth.uid && request.query.limit <= 50;"));
  // Without a filter on owner the left side stays unknown, yet || true settles the result for
  // whatever documents come back.
  auto open = parse_ok(file_with("allow list: if resource.data.owner == request.auth.uid || true;"));
  auto nested = parse_ok(file_with("allow list: if resource.data.meta.owner == request.auth.uid;"));
  ASSERT_TRUE(rules && open && nested);
  Principal alice{"alice", "", ""};
  struct Q {
    const char* name;
    std::vector<std::pair<std::string, Json>> equal;
    std::optional<int64_t> limit;
    bool allowed;
  };
  // The limits 50 and 51 stand on either side of the rule's bound. Without a limit the comparison
  // has no number to work with and the query is denied. A filter on bob makes the owner known but
  // wrong, while having no filter leaves it unknown; both are denied. An unrelated filter such as
  // kind does no harm.
  const Q cases[] = {
      {"her own, limited", {{"owner", S("alice")}}, 50, true},
      {"her own, among other filters", {{"kind", S("x")}, {"owner", S("alice")}}, 10, true},
      {"someone else's", {{"owner", S("bob")}}, 50, false},
      {"no filter", {}, 50, false},
      {"her own, unlimited", {{"owner", S("alice")}}, std::nullopt, false},
      {"her own, too many", {{"owner", S("alice")}}, 51, false},
  };
  for (const auto& q : cases) {
    security::QueryConstraints constraints;
    constraints.equal = q.equal;
    constraints.limit = q.limit;
    AccessRequest r{Op::List, "things", nullptr, nullptr};
    // The request holds a pointer, so the constraints must live until evaluate() returns.
    r.query = &constraints;
    auto d = evaluate(*rules, &alice, r);
    EXPECT_EQ(d.allowed, q.allowed) << q.name << ": " << d.reason;
  }
  security::QueryConstraints none;
  AccessRequest r{Op::List, "things", nullptr, nullptr};
  r.query = &none;
  EXPECT_TRUE(evaluate(*open, &alice, r).allowed);
  auto d = evaluate(*rules, &alice, r);
  // The message has to tell an unprovable query from one whose condition is plainly false, since
  // adding a filter can cure the former.
  EXPECT_NE(d.reason.find("cannot be proved"), std::string::npos) << d.reason;
  security::QueryConstraints deep;
  // A filter on a dotted path fixes a field inside a map, so resource.data.meta.owner is known
  // although the rest of meta is not.
  deep.equal = {{"meta.owner", S("alice")}};
  r.query = &deep;
  EXPECT_TRUE(evaluate(*nested, &alice, r).allowed);
  // A rule on the document id cannot be proved for a query either.
  auto by_id = parse_ok(file_with("allow list: if id == 'x';"));
  ASSERT_TRUE(by_id);
  EXPECT_FALSE(evaluate(*by_id, &alice, r).allowed);
}

TEST(RulesLanguage, CollectionGroupQueriesNeedARecursiveMatch) {
  // The rule for posts grants everything but covers only posts directly below a document of a. The
  // one for notes begins with a rest wildcard and so covers notes at whatever depth.
  auto rules = parse_ok(
      "rules_version = '2';\n"
      "service cloud.firestore {\n"
      "  match /databases/{database}/documents {\n"
      "    match /a/{x}/posts/{p} { allow read: if true; }\n"
      "    match /{path=**}/notes/{n} { allow list: if request.auth != null; }\n"
      "  }\n"
      "}\n");
  ASSERT_TRUE(rules);
  Principal alice{"alice", "", ""};
  security::QueryConstraints group;
  group.collection_group = true;
  // A collection group request carries just the collection's name. It may return posts from under
  // other parents, which the first rule says nothing about, so even "if true" is not enough.
  AccessRequest posts{Op::List, "posts", nullptr, nullptr};
  posts.query = &group;
  EXPECT_FALSE(evaluate(*rules, &alice, posts).allowed);
  AccessRequest notes{Op::List, "notes", nullptr, nullptr};
  notes.query = &group;
  EXPECT_TRUE(evaluate(*rules, &alice, notes).allowed);
}

// Functions calling each other deeply (or forever) deny instead of
// exhausting the stack.
TEST(RulesLanguage, CallsAndNestingAreBounded) {
  const std::string bangs(100, '!');  // a hundred nested nodes (an even number: no change)
  // The functions stack up their negations: one() nests 100, two() 200 and three() 300, although
  // none of the bodies is deep by itself. The depth must therefore be counted across calls. The
  // number of negations is even, so two(true) is still true and a denial can come only from a
  // limit. loop() tests the other bound, the one on calls.
  auto rules = parse_ok(
      "rules_version = '2';\n"
      "service cloud.firestore {\n"
      "  function loop(x) { return loop(x); }\n"
      "  function one(x) { return " + bangs + "x; }\n"
      "  function two(x) { return " + bangs + "one(x); }\n"
      "  function three(x) { return " + bangs + "two(x); }\n"
      "  match /databases/{database}/documents {\n"
      "    match /a/{b} { allow get: if loop(1); allow list: if three(true); allow create: if two(true); }\n"
      "  }\n"
      "}\n");
  ASSERT_TRUE(rules);
  Principal alice{"alice", "", ""};
  AccessRequest get{Op::Get, "a/b", nullptr, nullptr};
  auto d = evaluate(*rules, &alice, get);
  EXPECT_FALSE(d.allowed);
  EXPECT_NE(d.reason.find("more than 20 deep"), std::string::npos) << d.reason;
  AccessRequest list{Op::List, "a", nullptr, nullptr};
  // three() goes just three calls deep, far below the limit of 20, so the nesting limit is what
  // stops it.
  d = evaluate(*rules, &alice, list);
  EXPECT_FALSE(d.allowed);  // some 300 levels at once
  EXPECT_NE(d.reason.find("nest too deeply"), std::string::npos) << d.reason;
  // A create needs the new document's fields; an empty map will do, as the condition does not look
  // at them.
  Json fields = Json::object();
  AccessRequest create{Op::Create, "a/b", nullptr, &fields};
  EXPECT_TRUE(evaluate(*rules, &alice, create).allowed);  // some 200 fit
}

// Runaway work is an error, not a stall: long lists and patterns are charged.
TEST(RulesLanguage, WorkIsBounded) {
  // The list has 2000 different numbers, so both halves of the get condition are true in
  // themselves and its denial must come from the bound on work. Checking the list against itself
  // pair by pair could take up to 2000 × 2000, or 4 million, comparisons. The text of 100000
  // letters has no b, and (a|aa)* can split a run of a's in a huge number of ways; a matcher that
  // tried them one after another would not finish.
  Json big = Json::object();
  Json values = Json::array();
  for (int i = 0; i < 2000; ++i) values.push_back(N(i));
  big["l"] = {{"arrayValue", {{"values", values}}}};
  big["s"] = S(std::string(100000, 'a'));
  auto rules = parse_ok(file_with(
      "allow get: if resource.data.l.hasAll(resource.data.l) && resource.data.l.toSet().size() == 2000;"
      " allow create: if request.resource.data.s.matches('(a|aa)*b');"));
  ASSERT_TRUE(rules);
  Principal alice{"alice", "", ""};
  AccessRequest get{Op::Get, "things/t", &big, nullptr};
  EXPECT_FALSE(evaluate(*rules, &alice, get).allowed);
  AccessRequest create{Op::Create, "things/t", nullptr, &big};
  EXPECT_FALSE(evaluate(*rules, &alice, create).allowed);
}

struct Refusal {
  std::string text;
  std::string expected;  // the start of the error: its position and reason
};

TEST(RulesLanguage, WhatIsNotSupportedIsRefusedWithItsPosition) {
  const std::string head =
      "rules_version = '2';\nservice cloud.firestore {\n  match /databases/{database}/documents {\n";
  const std::string tail = "  }\n}\n";
  // Columns count from 1 and include the four leading spaces: "    match /a/{b} { allow read: if "
  // is 34 characters long, so a condition starts at column 35. The error points at the offending
  // token, so b.split is reported at 37, where the method's name begins, and a missing semicolon
  // at the token found in its place. f is called before it is declared on the same line and its
  // argument count is still checked, so declarations are known regardless of their order.
  const Refusal cases[] = {
      {"service cloud.firestore {}", "line 1, column 1: the file must start with rules_version = '2'"},
      {"rules_version = '1';", "line 1, column 17: only rules_version = '2' is supported"},
      {"rules_version = '2';\nservice firebase.storage { }", "line 2, column 9: only 'service cloud.firestore'"},
      {head + "    match /a/{b} { allow read: if b.split('/').size() > 1; }\n" + tail,
       "line 4, column 37: the method 'split' is not supported"},
      {head + "    match /a/{b} { allow read: if debug(b); }\n" + tail,
       "line 4, column 35: the function 'debug' is not supported"},
      {head + "    match /a/{b} { allow read: if math.abs(1) == 1; }\n" + tail,
       "line 4, column 40: the method 'abs' is not supported"},
      {head + "    match /a/{b} { allow read: if c == 1; }\n" + tail, "line 4, column 35: unknown name 'c'"},
      {head + "    match /a/{b} { allow read: if request.time < duration.value(1, 's'); }\n" + tail,
       "line 4, column 59: the method 'value' is not supported"},
      {head + "    match /a/{b} { allow read: if b is duration; }\n" + tail, "line 4, column 40: unknown type 'duration'"},
      {head + "    match /a/{b=*} { allow read; }\n" + tail, "line 4, column 17: a wildcard may only be"},
      {head + "    match /{a=**}/{b=**} { allow read; }\n" + tail, "line 4, column 26: a match may hold only one"},
      {head + "    match /{a=**} { match /b/{c} { allow read; } }\n" + tail,
       "line 4, column 21: a match inside one with {name=**}"},
      {head + "    match /a/{b} { allow read: if q.x == 1; }\n" + tail, "line 4, column 35: unknown name 'q'"},
      {head + "    match /a/{b} { allow read, upsert; }\n" + tail, "line 4, column 32: unknown operation 'upsert'"},
      {head + "    match /a/{b} { allow read: if 'x; }\n" + tail, "line 4, column 35: a string is not closed"},
      {head + "    /* never closed\n" + tail, "line 4, column 5: a comment is not closed"},
      {head + "    match /a/{b} { allow read: if f(1); function f(x, y) { return x; } }\n" + tail,
       "line 4, column 35: 'f' takes 2 arguments"},
      {head + "    match /a/{b} { allow read: if 1 ~ 2; }\n" + tail, "line 4, column 37: unexpected character '~'"},
      {head + "    match /a/{b} { allow read: if 1e5 > 2; }\n" + tail, "line 4, column 35: numbers with exponents"},
      {head + "    match /a/{b} { allow read: if true }\n" + tail, "line 4, column 40: expected ';' here, found '}'"},
      {"rules_version = '2';\nservice cloud.firestore {\n  match /databases/{database}/other { }\n}\n",
       "line 3, column 3: the service's match must be /databases/{database}/documents"},
      {head + tail + "extra", "line 6, column 1: nothing may follow the service block"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_rules(c.text);
    EXPECT_FALSE(parsed.rules) << c.text;
    // Only the start of the message is compared, so its wording may go on after the expected part.
    // A message shorter than that simply differs, because substr() from 0 cannot throw.
    EXPECT_EQ(parsed.error.substr(0, c.expected.size()), c.expected) << parsed.error << "\n" << c.text;
  }
}

TEST(RulesLanguage, TheParserIsBounded) {
  const std::string head =
      "rules_version = '2';\nservice cloud.firestore {\n  match /databases/{database}/documents {\n";
  const std::string tail = "  }\n}\n";
  // Expects the text to be refused with an error that contains why. Unlike the table of positions
  // above, it accepts the fragment at any place in the message.
  auto refused = [](const std::string& text, const std::string& why) {
    auto parsed = parse_rules(text);
    EXPECT_FALSE(parsed.rules);
    EXPECT_NE(parsed.error.find(why), std::string::npos) << parsed.error;
  };
  refused(head + "match /a/{b} { allow read: if " + std::string(500, '(') + "true" + std::string(500, ')') + "; }" + tail,
          "nesting is deeper than");
  std::string chain = "true";
  // No brackets are needed to nest deeply: a chain of 500 && builds a tree about as deep as it is
  // long, and a recursive walk over it would use stack at each level. The same holds for the chain
  // of members below.
  for (int i = 0; i < 500; ++i) chain += " && true";
  refused(head + "match /a/{b} { allow read: if " + chain + "; }" + tail, "nesting is deeper than");
  std::string members = "request";
  for (int i = 0; i < 500; ++i) members += ".x";
  refused(head + "match /a/{b} { allow read: if " + members + " == 1; }" + tail, "nesting is deeper than");
  std::string matches;
  // Each match opens a brace inside the one before it, and the 200 closing braces below pair up
  // with them, so depth is the only thing wrong with the text.
  for (int i = 0; i < 200; ++i) matches += "match /a/{b" + std::to_string(i) + "} { ";
  refused(head + matches + std::string(200, '}') + tail, "nesting is deeper than");
  // One byte over the size limit; the text is nothing but spaces, so its size is what must be
  // reported.
  refused(std::string(kMaxSourceBytes + 1, ' '), "larger than");
  // Fills the file with short tokens and stops about 100 bytes below the size limit. What is
  // appended afterwards still fits, so the count of tokens is refused and not the size.
  std::string many = head + "match /a/{b} { allow read: if 1";
  while (many.size() < kMaxSourceBytes - 100) many += "+1";
  refused(many + " > 0; }" + tail, "tokens");
  // The byte 0xFF cannot occur in UTF-8 text.
  refused(std::string("rules_version = '2';\xff"), "not UTF-8");
}

TEST(RulesRegex, SubsetMatchesWholeTextsAndRefusesTheRest) {
  struct R {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // Rows come in groups that differ in one point: "al" is one short of the minimum of 3, and the
  // capital in "Alice" falls outside the class. [^x]+ fails on "axc" because the whole text must
  // match, not just the leading a. The dot takes a whole character, so "é." fits "éx".
  const R cases[] = {
      {"[a-z0-9_]{3,16}", "alice_2", true}, {"[a-z0-9_]{3,16}", "al", false}, {"[a-z0-9_]{3,16}", "Alice", false},
      {"^a+$", "aaa", true},                {"a|b", "b", true},              {"a(b|c)*d", "abcbd", true},
      {"\\d+\\.\\d", "12.5", true},         {"[^x]+", "abc", true},          {"[^x]+", "axc", false},
      {"\\w\\s\\W", "a !", true},           {"é.", "éx", true},              {"colou?r", "color", true},
  };
  for (const auto& c : cases) {
    std::string error;
    auto re = Regex::compile(c.pattern, error);
    ASSERT_TRUE(re) << c.pattern << ": " << error;
    // The counter starts at zero for each row, and the last argument is the ceiling on matching
    // steps. The result is optional: one without a value equals neither true nor false here and
    // fails the row.
    std::size_t steps = 0;
    EXPECT_EQ(re->full_match(c.text, steps, 1'000'000), std::optional<bool>(c.matches)) << c.pattern << " ~ " << c.text;
  }
  // A pattern outside the subset must be refused at compile time and not matched with some other
  // meaning. (a{1000}){1000} is the subtle one: its two counts multiply to 1000 × 1000, a million
  // copies of a, so checking each count by itself would not be enough.
  for (const char* bad : {"a**", "(a", "a)", "[a", "a{3,2}", "(?i)a", "a*?", "\\p{L}", "a{2000}", "(a{1000}){1000}"}) {
    std::string error;
    EXPECT_FALSE(Regex::compile(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

}  // namespace
}  // namespace lc::rules
