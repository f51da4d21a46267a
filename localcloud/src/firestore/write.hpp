// One Write of a commit (update with optional mask and transforms, delete,
// verify) parsed from its REST JSON, and applying it to a document.
#pragma once

#include "firestore/document.hpp"
#include "firestore/path.hpp"
#include "firestore/status.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace lc::firestore {

struct FieldTransform {
  enum class Kind { ServerTime, Increment, Maximum, Minimum, AppendMissing, RemoveAll };
  FieldPath field;
  Kind kind = Kind::ServerTime;
  nlohmann::json operand;  // a number value, or the array of values to add/remove
};

struct Write {
  enum class Kind { Update, Delete, Verify };
  Kind kind = Kind::Update;
  std::string database;
  std::string path;
  nlohmann::json fields = nlohmann::json::object();  // normalised, Update only
  std::optional<std::vector<FieldPath>> mask;        // Update only
  std::vector<FieldTransform> transforms;
  std::optional<bool> exists;          // precondition
  std::optional<int64_t> update_time;  // precondition, microseconds
};

Result<Write> parse_write(const nlohmann::json& write);

struct WriteOutcome {
  std::optional<Document> after;          // nullopt = document is deleted/missing
  nlohmann::json transform_results = nlohmann::json::array();
  bool changed = false;                   // false for verify
};

// Checks the preconditions against `before` and computes the new state.
// The update time of a changed document is `commit_us`.
Result<WriteOutcome> apply_write(const std::optional<Document>& before, const Write& write, int64_t commit_us);

}  // namespace lc::firestore
