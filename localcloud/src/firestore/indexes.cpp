/*
 * Turns an index declaration file into a list of composite indexes and decides whether a query may
 * run against that list. check_index is the gate: required_index derives the one index a query
 * needs from its filters and orders, then serves compares that need with the declared entries
 * until one fits. Both sides spell fields through field_path_string, so a field match is a plain
 * string comparison. Nothing here keeps state, and a failed check returns the needed index as JSON
 * in the error message.
 */
#include "firestore/indexes.hpp"

#include "common/json_text.hpp"
#include "firestore/path.hpp"

#include <algorithm>

namespace lc::firestore {

using nlohmann::json;

namespace {

const char* mode_name(IndexField::Mode m) {
  switch (m) {
    case IndexField::Mode::Ascending: return "ASCENDING";
    case IndexField::Mode::Descending: return "DESCENDING";
    case IndexField::Mode::Contains: return "CONTAINS";
  }
  // Reached only if the value is none of the enumerators; the switch has no default.
  return "";
}

// Writes the same keys that parse_indexes reads, so the object shown in the error can be added to
// the "indexes" list as it stands.
json index_json(const CompositeIndex& index) {
  json fields = json::array();
  for (const auto& f : index.fields) {
    if (f.mode == IndexField::Mode::Contains) fields.push_back({{"fieldPath", f.field}, {"arrayConfig", "CONTAINS"}});
    else fields.push_back({{"fieldPath", f.field}, {"order", mode_name(f.mode)}});
  }
  return {{"collectionGroup", index.collection_group},
          {"queryScope", index.collection_group_scope ? "COLLECTION_GROUP" : "COLLECTION"},
          {"fields", fields}};
}

// In and the array operators count as equalities too, so they can fill the leading, freely ordered
// part of an index. Every operator not named here lands in the range list.
bool equality_like(Filter::Op op) {
  return op == Filter::Op::Equal || op == Filter::Op::In || op == Filter::Op::ArrayContains ||
         op == Filter::Op::ArrayContainsAny || op == Filter::Op::IsNull || op == Filter::Op::IsNan;
}

// The first entry for a field wins and a later one is dropped, even when its mode differs:
// ordering by a ascending and then a descending keeps only the ascending one.
void add_unique(std::vector<IndexField>& list, IndexField f) {
  for (const auto& g : list) {
    if (g.field == f.field) return;
  }
  list.push_back(std::move(f));
}

// Every field filter of the query, through ANDs and ORs alike.
void collect(const Filter& f, std::vector<IndexField>& equal, std::vector<IndexField>& range) {
  // OR branches are flattened like AND branches, so (a == 1 OR b == 2) ordered by c needs one
  // index over a, b and c.
  if (f.kind == Filter::Kind::And || f.kind == Filter::Kind::Or) {
    for (const auto& inner : f.filters) collect(inner, equal, range);
    return;
  }
  if (is_name_path(f.field)) return;  // the document key needs no index
  // The canonical spelling is the key for all later comparisons; a raw spelling with needless
  // quotes would not match the declared one.
  const std::string name = field_path_string(f.field);
  if (equality_like(f.op)) {
    const bool contains = f.op == Filter::Op::ArrayContains || f.op == Filter::Op::ArrayContainsAny;
    add_unique(equal, {name, contains ? IndexField::Mode::Contains : IndexField::Mode::Ascending});
  } else {
    add_unique(range, {name, IndexField::Mode::Ascending});
  }
}

}  // namespace

// The first bad entry fails the whole parse, so a caller gets either the complete list or an
// error, never part of it.
Result<std::vector<CompositeIndex>> parse_indexes(std::string_view text) {
  if (text.size() > kMaxIndexFileBytes) return Status::error(Code::InvalidArgument, "the index file is larger than 1 MiB");
  // With exceptions turned off, malformed text comes back as a discarded value, which the next
  // line turns into an error.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return Status::error(Code::InvalidArgument, "the index file is not a JSON object");
  std::vector<CompositeIndex> out;
  auto list = doc.find("indexes");
  // A file without "indexes" is valid and declares none.
  if (list == doc.end()) return out;
  if (!list->is_array()) return Status::error(Code::InvalidArgument, "\"indexes\" must be a list");
  for (std::size_t i = 0; i < list->size(); ++i) {
    const json& entry = (*list)[i];
    // Entries are numbered from 1 in messages, so the first one is "index 1: ".
    const std::string where = "index " + std::to_string(i + 1) + ": ";
    if (!entry.is_object()) return Status::error(Code::InvalidArgument, where + "not an object");
    CompositeIndex index;
    auto group = entry.find("collectionGroup");
    if (group == entry.end() || !group->is_string() || group->get_ref<const std::string&>().empty())
      return Status::error(Code::InvalidArgument, where + "needs a collectionGroup");
    index.collection_group = group->get<std::string>();
    // Leaving out queryScope keeps the default, collection scope.
    if (auto scope = entry.find("queryScope"); scope != entry.end()) {
      if (!scope->is_string() || (*scope != "COLLECTION" && *scope != "COLLECTION_GROUP"))
        return Status::error(Code::InvalidArgument, where + "queryScope is COLLECTION or COLLECTION_GROUP");
      index.collection_group_scope = *scope == "COLLECTION_GROUP";
    }
    auto fields = entry.find("fields");
    if (fields == entry.end() || !fields->is_array() || fields->empty() || fields->size() > 100)
      return Status::error(Code::InvalidArgument, where + "needs a list of fields");
    for (const auto& f : *fields) {
      if (!f.is_object()) return Status::error(Code::InvalidArgument, where + "a field is not an object");
      auto path = f.find("fieldPath");
      if (path == f.end() || !path->is_string()) return Status::error(Code::InvalidArgument, where + "a field needs a fieldPath");
      auto parsed = parse_field_path(path->get_ref<const std::string&>());
      if (!parsed) return Status::error(Code::InvalidArgument, where + parsed.status().message);
      // Parsing and printing again normalizes the name: a fieldPath written as `a` in backquotes
      // is stored as plain a, which is how required_index spells it. The mode here is a
      // placeholder until the checks below set it.
      IndexField field{field_path_string(*parsed), IndexField::Mode::Ascending};
      auto order = f.find("order");
      auto array = f.find("arrayConfig");
      // A valid order takes precedence when arrayConfig is present as well; arrayConfig is looked
      // at only if order is missing or unusable.
      if (order != f.end() && order->is_string() && (*order == "ASCENDING" || *order == "DESCENDING")) {
        field.mode = *order == "ASCENDING" ? IndexField::Mode::Ascending : IndexField::Mode::Descending;
      } else if (array != f.end() && *array == "CONTAINS") {
        field.mode = IndexField::Mode::Contains;
      } else {
        return Status::error(Code::InvalidArgument,
                             where + "a field needs order ASCENDING/DESCENDING or arrayConfig CONTAINS");
      }
      index.fields.push_back(std::move(field));
    }
    out.push_back(std::move(index));
  }
  return out;
}

// For kind == "x" ordered by price descending, equal holds kind, order holds price, and the result
// is kind ASCENDING, price DESCENDING. With price > 5 added the result stays the same, because the
// range field is already among the orders.
std::optional<CompositeIndex> required_index(const Query& query) {
  std::vector<IndexField> equal, range, order;
  if (query.where) collect(*query.where, equal, range);
  for (const auto& o : query.order_by) {
    // The document key is left out here as in collect, so it never appears in the needed index.
    if (is_name_path(o.field)) continue;
    add_unique(order, {field_path_string(o.field), o.descending ? IndexField::Mode::Descending : IndexField::Mode::Ascending});
  }
  // Equalities alone: single-field indexes merged.
  if (range.empty() && order.empty()) return std::nullopt;
  // One field for everything: its own single-field index.
  std::vector<std::string> names;
  // Counts distinct fields across the three lists: a > 1 ordered by a gives one name and needs no
  // composite index.
  for (const auto* list : {&equal, &range, &order}) {
    for (const auto& f : *list) {
      if (std::find(names.begin(), names.end(), f.field) == names.end()) names.push_back(f.field);
    }
  }
  if (names.size() <= 1) return std::nullopt;
  CompositeIndex need;
  need.collection_group = query.collection;
  need.collection_group_scope = query.all_descendants;
  for (const auto& f : equal) {
    // An equality field that is also ordered is skipped here and added with the orders, where its
    // direction matters. check_index relies on this layout when it counts the leading equalities.
    if (std::none_of(order.begin(), order.end(), [&](const IndexField& o) { return o.field == f.field; }))
      need.fields.push_back(f);
  }
  for (const auto& f : order) need.fields.push_back(f);
  for (const auto& f : range) {
    // A range field that is also ordered has been added with its order's direction; adding it
    // again would make the field counts in serves disagree.
    if (std::none_of(order.begin(), order.end(), [&](const IndexField& o) { return o.field == f.field; }))
      need.fields.push_back(f);
  }
  return need;
}

namespace {

// A declared index serves a query when it has the query's equality fields
// first (in any order, any direction; CONTAINS for array filters), then
// exactly the rest, and perhaps the document key last.
bool serves(const CompositeIndex& have, const CompositeIndex& need, std::size_t equalities) {
  // The caller must pass an equalities count no larger than need.fields.size(), which check_index
  // guarantees; after the size check below it also bounds the searches in the declared fields.
  if (have.collection_group != need.collection_group || have.collection_group_scope != need.collection_group_scope)
    return false;
  std::vector<IndexField> fields = have.fields;
  // The needed index never names the document key, so a trailing one is removed before the sizes
  // are compared. It is removed from a copy, leaving the declaration intact.
  if (!fields.empty() && fields.back().field == "__name__") fields.pop_back();
  if (fields.size() != need.fields.size()) return false;
  // Only the first `equalities` declared fields are searched. With a and b as equalities and c
  // ordered, b, a, c fits, while a, c, b fails because b is not among the first two.
  for (std::size_t i = 0; i < equalities; ++i) {
    const IndexField& want = need.fields[i];
    auto hit = std::find_if(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(equalities), [&](const IndexField& f) {
      return f.field == want.field && ((f.mode == IndexField::Mode::Contains) == (want.mode == IndexField::Mode::Contains));
    });
    if (hit == fields.begin() + static_cast<std::ptrdiff_t>(equalities)) return false;
  }
  // From here on position, name and mode must all agree, so c DESCENDING does not serve a query
  // that needs c ASCENDING.
  for (std::size_t i = equalities; i < fields.size(); ++i) {
    if (fields[i].field != need.fields[i].field || fields[i].mode != need.fields[i].mode) return false;
  }
  return true;
}

}  // namespace

// With an empty declared list, every query for which required_index returns an index is refused.
Status check_index(const Query& query, const std::vector<CompositeIndex>& declared) {
  auto need = required_index(query);
  if (!need) return Status{};
  // How many leading fields are equalities (their order in an index is free).
  std::vector<IndexField> equal, range;
  if (query.where) collect(*query.where, equal, range);
  std::size_t equalities = 0;
  // Counting stops at the first field that is not an equality or is also ordered. For a == 1
  // ordered by a, then b, the count is 0, so a must be declared first and with the order's
  // direction.
  while (equalities < need->fields.size() &&
         std::any_of(equal.begin(), equal.end(), [&](const IndexField& f) { return f.field == need->fields[equalities].field; }) &&
         std::none_of(query.order_by.begin(), query.order_by.end(), [&](const Order& o) {
           return field_path_string(o.field) == need->fields[equalities].field;
         }))
    ++equalities;
  for (const auto& have : declared) {
    if (serves(have, *need, equalities)) return Status{};
  }
  return Status::error(Code::FailedPrecondition,
                       "The query requires an index. Declare it in firebase/firestore.indexes.json and deploy it: " +
                           dump(index_json(*need)));
}

}  // namespace lc::firestore
