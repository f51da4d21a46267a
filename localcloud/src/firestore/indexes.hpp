// Composite indexes as firestore.indexes.json declares them, and which
// queries need one. Like the hosted service, a query is answered from
// single-field indexes when its filters are all equalities (merged) or all
// it filters and orders by is one field; otherwise it needs a composite
// index: its equality fields (in any order), then its orderBy fields with
// their directions, then its inequality fields. With indexes required, a
// query without its index fails with FAILED_PRECONDITION, as there.
#pragma once

#include "firestore/query.hpp"
#include "firestore/status.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lc::firestore {

struct IndexField {
  std::string field;  // dotted field path
  enum class Mode { Ascending, Descending, Contains } mode = Mode::Ascending;
};

struct CompositeIndex {
  std::string collection_group;
  bool collection_group_scope = false;  // queryScope COLLECTION_GROUP
  std::vector<IndexField> fields;
};

inline constexpr std::size_t kMaxIndexFileBytes = 1024 * 1024;

// Reads firestore.indexes.json; an error names what is wrong.
Result<std::vector<CompositeIndex>> parse_indexes(std::string_view json_text);

// The composite index `query` needs, or nullopt when single-field indexes do.
std::optional<CompositeIndex> required_index(const Query& query);

// Ok, or FAILED_PRECONDITION "The query requires an index..." naming it.
Status check_index(const Query& query, const std::vector<CompositeIndex>& declared);

// The text of firebase/firestore.indexes.json as it was at build time.
std::string_view product_indexes_text();

}  // namespace lc::firestore
