// StructuredQuery: parsing its REST JSON, deciding whether a document
// matches, ordering results, and cursors/limits.
#pragma once

#include "firestore/document.hpp"
#include "firestore/path.hpp"
#include "firestore/status.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lc::firestore {

struct Filter {
  enum class Kind { Field, Unary, And, Or };
  enum class Op {
    Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, ArrayContains, In, NotIn, ArrayContainsAny,
    IsNull, IsNan, IsNotNull, IsNotNan,
  };
  Kind kind = Kind::Field;
  FieldPath field;
  Op op = Op::Equal;
  nlohmann::json value;         // Field filters
  std::vector<Filter> filters;  // And / Or
};

struct Order {
  FieldPath field;
  bool descending = false;
};

struct Cursor {
  std::vector<nlohmann::json> values;
  bool before = false;
};

struct Query {
  std::string database;       // "projects/P/databases/D"
  std::string parent;         // "" for the root, else a document path
  std::string collection;     // collection id
  bool all_descendants = false;
  std::optional<Filter> where;
  std::vector<Order> order_by;  // as sent, plus a final __name__ if missing
  std::optional<Cursor> start_at, end_at;
  std::optional<int64_t> limit;
  int64_t offset = 0;

  // The collection path the query reads ("rooms/r1/messages"); for a
  // collection group, the path below which it reads.
  std::string collection_path() const { return parent.empty() ? collection : parent + "/" + collection; }
  // Whether a document path is in the queried collection(s), ignoring filters.
  bool in_scope(const std::string& doc_path) const;
  // Filters plus "every orderBy field is present", ignoring cursors and limits.
  bool matches(const Document& doc) const;
  // Matches and lies within the cursors.
  bool matches_with_bounds(const Document& doc) const;
  // Total result order.
  int compare(const Document& a, const Document& b) const;
  bool has_limit() const { return limit.has_value() || offset > 0; }
  // Sorts candidates, drops non-matching ones and applies offset/limit.
  std::vector<Document> run(std::vector<Document> candidates) const;
};

// `parent` is the full parent name; `structured` the "structuredQuery" object.
Result<Query> parse_query(const std::string& parent, const nlohmann::json& structured);

}  // namespace lc::firestore
