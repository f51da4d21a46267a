// The seams between the request path and identity: who is calling (from the
// bearer token) and whether that caller may do one document operation.
// Firestore code depends only on these interfaces; sign-in and the product's
// access rules implement them.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lc::security {

// A signed-in student, as proven by a verified ID token.
struct Principal {
  std::string uid;
  std::string email;
  std::string name;
};

// Outcome of checking an Authorization header. No header → ok with no
// principal (an anonymous caller); a header that fails verification → error.
struct AuthResult {
  std::optional<Principal> principal;
  std::string error;  // empty when the header was absent or valid
  bool ok() const { return error.empty(); }
};

class TokenVerifier {
 public:
  virtual ~TokenVerifier() = default;
  // `authorization` is the raw header value ("Bearer <jwt>"), or empty when absent.
  virtual AuthResult verify(std::string_view authorization) const = 0;
};

enum class Op { Get, List, Create, Update, Delete };

// Reads other documents for rules that look at them (get(), exists()).
class DocumentReader {
 public:
  virtual ~DocumentReader() = default;
  struct Read {
    bool failed = false;                   // storage could not answer
    std::optional<nlohmann::json> fields;  // REST "fields"; nullopt when missing
  };
  // `path` below ".../documents/". `after_request`: as it will be once every
  // write of the request is applied (the same as now for reads).
  virtual Read read(const std::string& path, bool after_request) const = 0;
};

// The document reads one request may make, as in Firestore: 10, and 20 for
// a batch or transaction of several writes, shared by all of them. A
// document read twice counts once.
inline constexpr std::size_t kReadLimit = 10;
inline constexpr std::size_t kBatchReadLimit = 20;
struct ReadBudget {
  std::size_t limit = kReadLimit;
  std::map<std::pair<std::string, bool>, DocumentReader::Read> done;
};

// What a list query is known to return: the fields its equality filters fix.
struct QueryConstraints {
  std::vector<std::pair<std::string, nlohmann::json>> equal;  // dotted field path → REST value
  std::optional<int64_t> limit;
  int64_t offset = 0;
  bool collection_group = false;  // `path` is then "<parent>/<collection id>"
};

// One operation on one document (or, for List, one collection query).
// Fields are in the REST JSON form of a document's "fields" map, e.g.
// {"uid": {"stringValue": "u1"}, "total": {"integerValue": "5"}}.
struct AccessRequest {
  Op op = Op::Get;
  // Path below ".../documents/", e.g. "users/u1/sessions/s1"; for List the
  // collection path, e.g. "challenges" or "rooms/r1/members".
  std::string path;
  const nlohmann::json* before = nullptr;  // stored fields, null when the document is missing or for List
  const nlohmann::json* after = nullptr;   // fields after the write (Create/Update), null otherwise
  const DocumentReader* reader = nullptr;  // null: rules that read other documents deny
  ReadBudget* budget = nullptr;            // null: a budget of this request alone
  const QueryConstraints* query = nullptr;  // List: what the query fixes
  int64_t time_us = 0;                     // the request's time
  std::string database = "(default)";
};

class AccessPolicy {
 public:
  virtual ~AccessPolicy() = default;
  virtual bool allows(const Principal* who, const AccessRequest& request) const = 0;
};

// Used until sign-in is configured: every operation is allowed.
class AllowAll final : public AccessPolicy {
 public:
  bool allows(const Principal*, const AccessRequest&) const override { return true; }
};

}  // namespace lc::security
