/*
 * Decides whether a signed-in caller may carry out one operation on one path, from the path's
 * segments, the caller's uid and the document before and after the change. ProductRules::allows
 * turns away callers without a uid and hands the rest to allowsSignedIn, which splits the path,
 * checks that its shape fits the operation and picks the rule by the top collection. The helpers
 * above it read fields in REST form and treat a missing or wrongly typed field as no value, so a
 * comparison with it fails. Nothing is stored between calls.
 */
#include "rules/product_rules.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lc::rules {

namespace {

using security::Op;
using Json = nlohmann::json;

// The parts are views into `path`, so they must not outlive its text. Empty segments are kept:
// "a//b" gives "a", "", "b", and an empty path gives one empty part, so the result is never empty.
std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  while (true) {
    auto slash = path.find('/');
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

// The text of a field in REST form ({"stringValue": "..."}), if it is text.
std::optional<std::string> text(const Json* fields, const char* name) {
  if (fields == nullptr || !fields->is_object()) return std::nullopt;
  auto field = fields->find(name);
  if (field == fields->end() || !field->is_object()) return std::nullopt;
  auto value = field->find("stringValue");
  if (value == field->end() || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

bool textIs(const Json* fields, const char* name, const std::string& expected) {
  auto value = text(fields, name);
  return value && *value == expected;
}

// The elements of an array field, each in REST form; nullopt when the field
// is missing or not an array.
std::optional<std::vector<Json>> arrayOf(const Json* fields, const char* name) {
  if (fields == nullptr || !fields->is_object()) return std::nullopt;
  auto field = fields->find(name);
  if (field == fields->end() || !field->is_object()) return std::nullopt;
  auto array = field->find("arrayValue");
  if (array == field->end() || !array->is_object()) return std::nullopt;
  auto values = array->find("values");
  // An `arrayValue` object without `values` counts as an empty array, not as a missing field.
  if (values == array->end()) return std::vector<Json>{};
  if (!values->is_array()) return std::nullopt;
  return values->get<std::vector<Json>>();
}

Json stringValue(const std::string& s) { return Json{{"stringValue", s}}; }

// Takes its own copy of the list and drops every element equal to `removed` as a whole JSON value,
// duplicates included; the order of the rest is kept.
std::vector<Json> without(std::vector<Json> values, const Json& removed) {
  std::erase(values, removed);
  return values;
}

// Every field except `except` is the same before and after.
bool othersUnchanged(const Json* before, const Json* after, std::string_view except) {
  if (before == nullptr || after == nullptr || !before->is_object() || !after->is_object()) return false;
  for (const auto& [key, value] : before->items()) {
    if (key == except) continue;
    auto it = after->find(key);
    if (it == after->end() || *it != value) return false;
  }
  // The first pass finds changed and removed fields; only this one finds fields that were added.
  for (const auto& [key, value] : after->items()) {
    if (key != except && !before->contains(key)) return false;
  }
  return true;
}

bool isRead(Op op) { return op == Op::Get || op == Op::List; }

// A write of a document keyed by its student's uid, whose `uid` field, when
// present, must name that student too.
bool ownKeyedWrite(const std::string& uid, std::string_view key, const security::AccessRequest& r) {
  // The key decides first. A delete then needs nothing more, while a `uid` field that is present
  // but isn't text gives no value below and refuses the write.
  if (key != uid) return false;
  if (r.op == Op::Delete) return true;
  auto field = text(r.after, "uid");
  return !r.after || !r.after->is_object() || !r.after->contains("uid") || (field && *field == uid);
}

bool challengeRules(const std::string& me, const security::AccessRequest& r) {
  switch (r.op) {
    case Op::Get:
    case Op::List:
      return true;
    case Op::Create: {
      auto participants = arrayOf(r.after, "participants");
      return textIs(r.after, "createdBy", me) && participants &&
             *participants == std::vector<Json>{stringValue(me)};
    }
    case Op::Update: {
      // This keeps `createdBy` fixed too, so an update can't hand the challenge to someone else.
      if (!othersUnchanged(r.before, r.after, "participants")) return false;
      // A document without a participants array counts as having an empty one before the update,
      // but the updated document must have the array.
      auto before = arrayOf(r.before, "participants").value_or(std::vector<Json>{});
      auto after = arrayOf(r.after, "participants");
      if (!after) return false;
      // Apart from the caller's own uid, the list is exactly what it was.
      Json mine = stringValue(me);
      // Order counts. For caller M, going from [A, B] to [A, M, B] or back leaves [A, B] on both
      // sides and passes; [B, A, M] does not.
      return without(before, mine) == without(*after, mine);
    }
    case Op::Delete:
      return textIs(r.before, "createdBy", me);
  }
  return false;
}

bool allowsSignedIn(const std::string& me, const security::AccessRequest& r) {
  auto p = splitPath(r.path);
  // Refuses leading, trailing and doubled slashes, so no rule below sees an empty id.
  for (auto part : p) {
    if (part.empty()) return false;
  }
  // Collections and documents alternate along a path: "rooms" and "rooms/r1/messages" have an odd
  // number of segments, "rooms/r1" an even one. List is accepted only on the former and the other
  // operations only on the latter, and the size checks below rely on that.
  bool collection = p.size() % 2 == 1;
  if (collection != (r.op == Op::List)) return false;
  const std::string_view top = p[0];

  if (top == "users") {
    if (p.size() == 1) return r.op == Op::List;      // profiles by document id
    if (p.size() == 2) return isRead(r.op) || p[1] == me;
    if (p.size() > 4) return false;
    std::string_view owner = p[1], sub = p[2];
    if (sub == "sessions" || sub == "tasks") return owner == me;
    if (sub == "friends") {
      if (p.size() == 3) return owner == me;
      // Either side of the friendship may read or write the entry, but only the owner may list the
      // collection above.
      return owner == me || p[3] == me;
    }
    return false;
  }
  if (top == "usernames") {
    if (p.size() != 2) return false;
    switch (r.op) {
      case Op::Get: return true;
      case Op::Create: return r.before == nullptr && textIs(r.after, "uid", me);
      // Both versions must carry the caller's uid, so a name can be neither taken over nor given
      // away by an update.
      case Op::Update: return textIs(r.before, "uid", me) && textIs(r.after, "uid", me);
      case Op::Delete: return textIs(r.before, "uid", me);
      case Op::List: return false;
    }
    return false;
  }
  if (top == "rooms") {
    if (p.size() <= 2) {
      if (isRead(r.op)) return true;
      return r.op == Op::Create && textIs(r.after, "ownerId", me);
    }
    if (p.size() > 4) return false;
    if (p[2] == "members") return isRead(r.op) || (p.size() == 4 && ownKeyedWrite(me, p[3], r));
    if (p[2] == "messages") return isRead(r.op) || (r.op == Op::Create && textIs(r.after, "uid", me));
    return false;
  }
  if (top == "challenges") {
    if (p.size() <= 2) return challengeRules(me, r);
    if (p.size() > 4 || p[2] != "progress") return false;
    if (isRead(r.op)) return true;
    // p[3] exists here: writes need an even number of segments, and the checks above leave only
    // four. Delete is left out on purpose of the condition, since ownKeyedWrite alone would accept
    // it.
    return (r.op == Op::Create || r.op == Op::Update) && ownKeyedWrite(me, p[3], r);
  }
  return false;
}

}  // namespace

bool ProductRules::allows(const security::Principal* who, const security::AccessRequest& request) const {
  // An empty uid is refused as well, because it would otherwise equal an empty text in a `uid` or
  // owner field.
  if (who == nullptr || who->uid.empty()) return false;
  return allowsSignedIn(who->uid, request);
}

}  // namespace lc::rules
