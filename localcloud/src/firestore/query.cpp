/*
 * Turns the JSON of a structured query into a checked Query and evaluates that query against
 * documents in memory. parse_query does the validation and rewrites the order so that it ends in
 * __name__; the evaluation code relies on those shapes and does not check them again. For a
 * document, matches tests scope, presence of the ordered fields and the filter tree, and
 * matches_with_bounds adds the cursors. run keeps what passes, sorts it with compare, and only
 * then cuts by offset and limit. Cursors and sorting walk the same order_by list, so their
 * comparisons must stay in step.
 */
#include "firestore/query.hpp"

#include "common/json_fields.hpp"

#include <algorithm>

namespace lc::firestore {

using nlohmann::json;
using json_fields::bool_or;
using json_fields::string_or;

namespace {

Status bad(std::string message) { return Status::error(Code::InvalidArgument, std::move(message)); }

// Callers pass a null json when the "field" key is absent, so a missing reference and a malformed
// one end in the same refusal here.
Result<FieldPath> field_of(const json& ref) {
  if (!ref.is_object() || !ref.contains("fieldPath") || !ref.at("fieldPath").is_string())
    return bad("Invalid field reference.");
  return parse_field_path(ref.at("fieldPath").get_ref<const std::string&>());
}

std::optional<Filter::Op> field_op(const std::string& s) {
  static const std::pair<const char*, Filter::Op> table[] = {
      {"EQUAL", Filter::Op::Equal},
      {"NOT_EQUAL", Filter::Op::NotEqual},
      {"LESS_THAN", Filter::Op::Less},
      {"LESS_THAN_OR_EQUAL", Filter::Op::LessOrEqual},
      {"GREATER_THAN", Filter::Op::Greater},
      {"GREATER_THAN_OR_EQUAL", Filter::Op::GreaterOrEqual},
      {"ARRAY_CONTAINS", Filter::Op::ArrayContains},
      {"IN", Filter::Op::In},
      {"NOT_IN", Filter::Op::NotIn},
      {"ARRAY_CONTAINS_ANY", Filter::Op::ArrayContainsAny},
  };
  // A linear scan is enough for ten names. The match is exact, so "equal" or an empty string finds
  // nothing and gives nullopt.
  for (const auto& [name, op] : table)
    if (s == name) return op;
  return std::nullopt;
}

// An array value whose elements may themselves be arrays.
Result<json> normalize_list(const json& value) {
  const json* values = nullptr;
  // Only a value that is exactly one arrayValue holding a "values" array is taken apart. Anything
  // else, including an arrayValue without "values", goes whole to normalize_value below.
  if (value.is_object() && value.size() == 1 && value.contains("arrayValue") && value.at("arrayValue").is_object()) {
    const auto& av = value.at("arrayValue");
    if (auto it = av.find("values"); it != av.end() && it->is_array()) values = &*it;
  }
  if (!values) return normalize_value(value);
  json out = json::array();
  for (const auto& e : *values) {
    // Each element is normalised by itself, and the first one that fails decides the status of the
    // whole list.
    auto n = normalize_value(e, 1);
    if (!n) return n.status();
    out.push_back(std::move(*n));
  }
  // An empty list is written without a "values" key. Readers of array values must therefore allow
  // for the key being absent, as array_elements and the size check in parse_filter do.
  if (out.empty()) return json{{"arrayValue", json::object()}};
  return json{{"arrayValue", {{"values", std::move(out)}}}};
}

// Parses one node and calls itself for the children of a composite. parse_query starts at depth 0,
// so nodes at depths 0 to 10 are accepted and one at depth 11 is refused, which bounds the
// recursion here and later in eval.
Result<Filter> parse_filter(const json& f, int depth) {
  if (depth > 10) return bad("Filter is nested too deeply.");
  // Exactly one key is allowed, so at most one of the three branches below can apply and their
  // order does not matter.
  if (!f.is_object() || f.size() != 1) return bad("Invalid filter.");
  Filter out;
  if (auto it = f.find("fieldFilter"); it != f.end()) {
    if (!it->is_object()) return bad("Invalid field filter.");
    auto field = field_of(it->value("field", json()));
    if (!field) return field.status();
    auto op_name = string_or(*it, "op", "");
    // An op that is not a string and an op that is not in the table both leave this empty and
    // share one refusal.
    auto op = op_name ? field_op(*op_name) : std::nullopt;
    if (!op) return bad("Invalid field filter operator.");
    const bool wants_array = *op == Filter::Op::In || *op == Filter::Op::NotIn || *op == Filter::Op::ArrayContainsAny;
    // IN and NOT_IN may compare a field with arrays, so their lists may hold arrays.
    const bool arrays_inside = *op == Filter::Op::In || *op == Filter::Op::NotIn;
    auto value = arrays_inside ? normalize_list(it->value("value", json())) : normalize_value(it->value("value", json()));
    if (!value) return value.status();
    if (wants_array) {
      if (!is_array(*value)) return bad("The value of IN, NOT_IN and ARRAY_CONTAINS_ANY must be an array.");
      const auto& av = value->at("arrayValue");
      // An empty array may lack "values", which counts as 0 and is refused below. Past this check
      // the key is known to exist with 1 to 30 elements.
      const size_t n = av.contains("values") ? av.at("values").size() : 0;
      if (n == 0 || n > 30) return bad("IN, NOT_IN and ARRAY_CONTAINS_ANY take 1 to 30 values.");
    }
    // Document keys are compared as referenceValue, because eval builds one from the document's
    // path. For list operators every element must be a reference: ["ref", "string"] fails as a
    // whole. ArrayContains is left out of the check.
    if (is_name_path(*field)) {
      auto check = [](const json& v) { return v.contains("referenceValue"); };
      bool ok = true;
      if (wants_array) {
        // The at() calls cannot throw here, since the size check above has already proved that the
        // list is there and not empty.
        for (const auto& v : value->at("arrayValue").at("values")) ok = ok && check(v);
      } else if (*op != Filter::Op::ArrayContains) {
        ok = check(*value);
      }
      if (!ok) return bad("A filter on __name__ needs document references.");
    }
    out.kind = Filter::Kind::Field;
    out.field = std::move(*field);
    out.op = *op;
    out.value = std::move(*value);
    return out;
  }
  if (auto it = f.find("unaryFilter"); it != f.end()) {
    if (!it->is_object()) return bad("Invalid unary filter.");
    auto field = field_of(it->value("field", json()));
    if (!field) return field.status();
    // A non-string op becomes an empty string, which matches none of the names below and ends in
    // the operator refusal.
    const std::string op = string_or(*it, "op", "").value_or("");
    out.kind = Filter::Kind::Unary;
    out.field = std::move(*field);
    if (op == "IS_NULL") out.op = Filter::Op::IsNull;
    else if (op == "IS_NAN") out.op = Filter::Op::IsNan;
    else if (op == "IS_NOT_NULL") out.op = Filter::Op::IsNotNull;
    else if (op == "IS_NOT_NAN") out.op = Filter::Op::IsNotNan;
    else return bad("Invalid unary filter operator.");
    return out;
  }
  if (auto it = f.find("compositeFilter"); it != f.end()) {
    if (!it->is_object()) return bad("Invalid composite filter.");
    const std::string op = string_or(*it, "op", "").value_or("");
    if (op == "AND") out.kind = Filter::Kind::And;
    else if (op == "OR") out.kind = Filter::Kind::Or;
    else return bad("Invalid composite filter operator.");
    auto fs = it->find("filters");
    // Between 1 and 100 children are required. An empty AND must not get through, because all_of
    // over no children is true and would match every document in scope.
    if (fs == it->end() || !fs->is_array() || fs->empty() || fs->size() > 100) return bad("Invalid composite filter.");
    for (const auto& sub : *fs) {
      // One bad child fails the whole filter, at whatever level it sits.
      auto p = parse_filter(sub, depth + 1);
      if (!p) return p.status();
      out.filters.push_back(std::move(*p));
    }
    return out;
  }
  return bad("Invalid filter.");
}

Result<Cursor> parse_cursor(const json& c) {
  if (!c.is_object()) return bad("Invalid cursor.");
  Cursor out;
  auto before = bool_or(c, "before", false);
  // This tests whether a boolean could be read, not whether it is true; the value itself is taken
  // on the next line.
  if (!before) return bad("Invalid cursor: before must be a boolean.");
  out.before = *before;
  // Without "values" the cursor keeps an empty list, which compare_to_cursor treats as equal to
  // every document.
  if (auto v = c.find("values"); v != c.end()) {
    if (!v->is_array()) return bad("Invalid cursor.");
    for (const auto& e : *v) {
      auto n = normalize_value(e);
      if (!n) return n.status();
      out.values.push_back(std::move(*n));
    }
  }
  return out;
}

// The value must already be known to be an array. The result is a reference either into that value
// or to a static empty array, so it stays valid as long as the value does.
const json& array_elements(const json& v) {
  static const json empty = json::array();
  const auto& av = v.at("arrayValue");
  auto it = av.find("values");
  return it == av.end() ? empty : *it;
}

// Range operators use this to stay within one type, so that a number is not reported as less than
// a string merely because of the sort order between types.
bool same_type(const json& a, const json& b) { return type_order(a) == type_order(b); }

// Membership for IN and ARRAY_CONTAINS_ANY: null and NaN in the list match
// nothing (those take IS_NULL / IS_NAN).
bool matches_member(const json& v, const json& member) {
  return !is_null(member) && !is_nan(member) && values_equal(v, member);
}

// Evaluates the tree recursively. And stops at the first child that fails and Or at the first that
// holds; both return before the field lookup, since composite nodes carry no field of their own.
bool eval(const Filter& f, const Document& doc, const std::string& database) {
  switch (f.kind) {
    case Filter::Kind::And:
      return std::all_of(f.filters.begin(), f.filters.end(), [&](const Filter& s) { return eval(s, doc, database); });
    case Filter::Kind::Or:
      return std::any_of(f.filters.begin(), f.filters.end(), [&](const Filter& s) { return eval(s, doc, database); });
    default: break;
  }
  // Declared at this level because v may point at it until the function returns; in the inner
  // block it would be gone before use.
  json name_value;
  const json* v;
  if (is_name_path(f.field)) {
    name_value = json{{"referenceValue", document_name(database, doc.path)}};
    v = &name_value;
  } else {
    v = get_field(doc.fields, f.field);
  }
  if (f.kind == Filter::Kind::Unary) {
    switch (f.op) {
      // A missing field fails all four unary tests, so IS_NOT_NULL also demands that the field
      // exists.
      case Filter::Op::IsNull: return v && is_null(*v);
      case Filter::Op::IsNan: return v && is_nan(*v);
      case Filter::Op::IsNotNull: return v && !is_null(*v);
      // Null is excluded as well: "not NaN" holds for 5 or "a" but not for a null field.
      case Filter::Op::IsNotNan: return v && !is_nan(*v) && !is_null(*v);
      default: return false;
    }
  }
  // A missing field satisfies none of the operators below, not even NotEqual or NotIn.
  if (!v) return false;
  const json& x = f.value;
  switch (f.op) {
    case Filter::Op::Equal: return values_equal(*v, x);
    case Filter::Op::NotEqual: return !is_null(*v) && !values_equal(*v, x);
    // NaN on either side makes all four range operators false. The explicit tests are needed
    // because compare_values returns a position for sorting, which would otherwise count as less
    // or greater.
    case Filter::Op::Less: return same_type(*v, x) && !is_nan(*v) && !is_nan(x) && compare_values(*v, x) < 0;
    case Filter::Op::LessOrEqual: return same_type(*v, x) && !is_nan(*v) && !is_nan(x) && compare_values(*v, x) <= 0;
    case Filter::Op::Greater: return same_type(*v, x) && !is_nan(*v) && !is_nan(x) && compare_values(*v, x) > 0;
    case Filter::Op::GreaterOrEqual:
      return same_type(*v, x) && !is_nan(*v) && !is_nan(x) && compare_values(*v, x) >= 0;
    case Filter::Op::ArrayContains: {
      if (!is_array(*v)) return false;
      const auto& es = array_elements(*v);
      return std::any_of(es.begin(), es.end(), [&](const json& e) { return values_equal(e, x); });
    }
    case Filter::Op::In: {
      const auto& xs = array_elements(x);
      return std::any_of(xs.begin(), xs.end(), [&](const json& e) { return matches_member(*v, e); });
    }
    case Filter::Op::NotIn: {
      // As with NotEqual, a null field is not reported as being outside the list.
      if (is_null(*v)) return false;
      const auto& xs = array_elements(x);
      return std::none_of(xs.begin(), xs.end(), [&](const json& e) { return values_equal(*v, e); });
    }
    case Filter::Op::ArrayContainsAny: {
      if (!is_array(*v)) return false;
      const auto& es = array_elements(*v);
      const auto& xs = array_elements(x);
      // One shared element is enough: a field [1, 2] against the list [2, 3] matches through 2.
      return std::any_of(es.begin(), es.end(), [&](const json& e) {
        return std::any_of(xs.begin(), xs.end(), [&](const json& y) { return matches_member(e, y); });
      });
    }
    default: return false;
  }
}

bool is_inequality(const Filter& f) {
  // IS_NOT_NULL and IS_NOT_NAN (`!= null`, `!= NaN`) order by their field too.
  if (f.kind == Filter::Kind::Unary) return f.op == Filter::Op::IsNotNull || f.op == Filter::Op::IsNotNan;
  // Composite nodes keep the default op Equal and so fall to the default branch; the kind test on
  // the shared return covers the rest.
  switch (f.op) {
    case Filter::Op::NotEqual:
    case Filter::Op::Less:
    case Filter::Op::LessOrEqual:
    case Filter::Op::Greater:
    case Filter::Op::GreaterOrEqual:
    case Filter::Op::NotIn: return f.kind == Filter::Kind::Field;
    default: return false;
  }
}

// Walks the whole tree, AND and OR alike, and lists each field once. With a > 1, a < 9 and b != 2
// the result is a, b.
void inequality_fields(const Filter& f, std::vector<FieldPath>& out) {
  if (f.kind == Filter::Kind::And || f.kind == Filter::Kind::Or) {
    for (const auto& s : f.filters) inequality_fields(s, out);
  } else if (is_inequality(f) && std::find(out.begin(), out.end(), f.field) == out.end()) {
    out.push_back(f.field);
  }
}

// Stores pointers into the filter tree, so the tree must not be moved or changed while the list is
// in use. Unary filters are left out.
void collect_field_filters(const Filter& f, std::vector<const Filter*>& out) {
  if (f.kind == Filter::Kind::And || f.kind == Filter::Kind::Or) {
    for (const auto& s : f.filters) collect_field_filters(s, out);
  } else if (f.kind == Filter::Kind::Field) {
    out.push_back(&f);
  }
}

// An equality on the document key beside inequalities on other fields only
// is refused, as the service does.
Status check_key_equality(const Filter& where) {
  // The tree is flattened, so where a filter sits under AND or OR makes no difference. __name__ ==
  // r1 with age > 3 is refused; adding an inequality on __name__ makes it pass.
  std::vector<const Filter*> filters;
  collect_field_filters(where, filters);
  bool key_equality = false, key_inequality = false, other_inequality = false;
  for (const Filter* f : filters) {
    const bool key = is_name_path(f->field);
    // The conditional selects which of the two flags is assigned, not a value.
    if (is_inequality(*f)) (key ? key_inequality : other_inequality) = true;
    else if (key && (f->op == Filter::Op::Equal || f->op == Filter::Op::In)) key_equality = true;
  }
  if (key_equality && other_inequality && !key_inequality)
    return bad("Equality on key is not allowed if there are other inequality fields and key does not appear in "
               "inequalities.");
  return {};
}

}  // namespace

// Builds the query in a fixed sequence: the order is completed from the filters first, and only
// then can the cursors be checked against its length.
Result<Query> parse_query(const std::string& parent, const json& q) {
  auto pn = parse_parent_name(parent);
  if (!pn) return pn.status();
  if (!q.is_object()) return bad("Invalid structured query.");
  Query out;
  out.database = pn->database;
  out.parent = pn->path;
  auto from = q.find("from");
  if (from == q.end() || !from->is_array() || from->size() != 1 || !(*from)[0].is_object())
    return bad("A query needs exactly one collection in from.");
  const json& sel = (*from)[0];
  if (!sel.contains("collectionId") || !sel.at("collectionId").is_string()) return bad("Invalid collection id.");
  if (auto s = check_collection_id(sel.at("collectionId").get_ref<const std::string&>()); !s.ok()) return s;
  out.collection = sel.at("collectionId").get<std::string>();
  auto all_descendants = bool_or(sel, "allDescendants", false);
  if (!all_descendants) return bad("allDescendants must be a boolean.");
  out.all_descendants = *all_descendants;
  // An explicit null counts as absent here, as it does for the order, cursors, limit and offset
  // below.
  if (auto w = q.find("where"); w != q.end() && !w->is_null()) {
    auto f = parse_filter(*w, 0);
    if (!f) return f.status();
    out.where = std::move(*f);
  }
  if (auto o = q.find("orderBy"); o != q.end() && !o->is_null()) {
    if (!o->is_array() || o->size() > 100) return bad("Invalid orderBy.");
    for (const auto& e : *o) {
      if (!e.is_object()) return bad("Invalid orderBy.");
      auto field = field_of(e.value("field", json()));
      if (!field) return field.status();
      // A missing direction means ascending. A direction that is not a string becomes empty and is
      // refused.
      const std::string dir = string_or(e, "direction", "ASCENDING").value_or("");
      if (dir != "ASCENDING" && dir != "DESCENDING" && dir != "DIRECTION_UNSPECIFIED")
        return bad("Invalid orderBy direction.");
      out.order_by.push_back({std::move(*field), dir == "DESCENDING"});
    }
  }
  // Normalise as the service does: inequality fields, then the document name.
  const bool last_desc = !out.order_by.empty() && out.order_by.back().descending;
  if (out.where) {
    std::vector<FieldPath> ineq;
    inequality_fields(*out.where, ineq);
    // Sorting makes the added order independent of how the filters were written. For b > 1 and a <
    // 5 with orderBy c DESCENDING, the result is c, a, b, __name__, all descending.
    std::sort(ineq.begin(), ineq.end());
    for (auto& f : ineq) {
      const bool ordered = std::any_of(out.order_by.begin(), out.order_by.end(), [&](const Order& o) { return o.field == f; });
      // An inequality on the document name is skipped because the step below appends that field
      // itself, in last place.
      if (!ordered && !is_name_path(f)) out.order_by.push_back({f, last_desc});
    }
  }
  if (std::none_of(out.order_by.begin(), out.order_by.end(), [](const Order& o) { return is_name_path(o.field); }))
    out.order_by.push_back({{"__name__"}, last_desc});
  // The key decides every tie, so nothing may follow it. This catches fields sent after __name__
  // and also an inequality field that was just appended behind an explicit __name__.
  if (!is_name_path(out.order_by.back().field)) return bad("order by clause cannot contain more fields after the key");
  if (out.where) {
    if (auto s = check_key_equality(*out.where); !s.ok()) return s;
  }
  for (const char* key : {"startAt", "endAt"}) {
    if (auto c = q.find(key); c != q.end() && !c->is_null()) {
      auto cur = parse_cursor(*c);
      if (!cur) return cur.status();
      // The completed order counts, not the one sent: orderBy a becomes a, __name__, so two values
      // are accepted and three are refused.
      if (cur->values.size() > out.order_by.size()) return bad("Too many cursor values.");
      (std::string(key) == "startAt" ? out.start_at : out.end_at) = std::move(*cur);
    }
  }
  if (auto l = q.find("limit"); l != q.end() && !l->is_null()) {
    // A bare number, or the wrapper form {"value": n}.
    const json& n = l->is_object() ? l->value("value", json()) : *l;
    // Zero is allowed and yields no rows. An object without "value" gives null here and is
    // refused, as is a number sent as a string.
    if (!n.is_number_integer() || n.get<int64_t>() < 0) return bad("Invalid limit.");
    out.limit = n.get<int64_t>();
  }
  if (auto o = q.find("offset"); o != q.end() && !o->is_null()) {
    if (!o->is_number_integer() || o->get<int64_t>() < 0) return bad("Invalid offset.");
    out.offset = o->get<int64_t>();
  }
  return out;
}

// For a plain query the document's collection path must equal collection_path. For a group only
// the last collection id must match, at any depth below the parent.
bool Query::in_scope(const std::string& doc_path) const {
  const std::string parent_path = parent_collection(doc_path);
  if (!all_descendants) return parent_path == collection_path();
  if (collection_id(doc_path) != collection) return false;
  // The added slash keeps whole segments apart: the parent "users/u1" covers "users/u1/tasks/t1"
  // but not "users/u10/tasks/t1".
  return parent.empty() || doc_path.rfind(parent + "/", 0) == 0;
}

bool Query::matches(const Document& doc) const {
  if (!in_scope(doc.path)) return false;
  // This includes fields parse_query added for inequalities. With x > 1 OR y > 2, a document
  // lacking y is dropped even when x is 5.
  for (const auto& o : order_by) {
    if (!is_name_path(o.field) && !get_field(doc.fields, o.field)) return false;
  }
  return !where || eval(*where, doc, database);
}

namespace {

// Compares a document's position with a cursor: <0 before, 0 at, >0 after.
int compare_to_cursor(const Query& q, const Document& doc, const Cursor& c) {
  // A cursor may have fewer values than the order has fields. With order a, __name__ and the
  // single value 5, every document with a = 5 compares as 0.
  for (size_t i = 0; i < c.values.size() && i < q.order_by.size(); ++i) {
    const Order& o = q.order_by[i];
    int r;
    if (is_name_path(o.field)) {
      r = compare_values(json{{"referenceValue", document_name(q.database, doc.path)}}, c.values[i]);
    } else {
      const json* v = get_field(doc.fields, o.field);
      // matches has already dropped documents without an ordered field, so the fallback value is
      // not reached through matches_with_bounds.
      r = v ? compare_values(*v, c.values[i]) : -1;
    }
    // Flipping the sign puts the result in result order rather than value order: under a
    // descending field, 7 comes before a cursor at 5.
    if (o.descending) r = -r;
    if (r) return r;
  }
  return 0;
}

}  // namespace

bool Query::matches_with_bounds(const Document& doc) const {
  if (!matches(doc)) return false;
  if (start_at) {
    const int r = compare_to_cursor(*this, doc, *start_at);
    // With before set, documents level with the cursor are kept; without it they are skipped. For
    // start value 5 ascending, the first case begins at 5 and the second after it.
    if (start_at->before ? r < 0 : r <= 0) return false;
  }
  if (end_at) {
    const int r = compare_to_cursor(*this, doc, *end_at);
    // The mirror image of the start: before set drops documents level with the cursor, otherwise
    // they are the last ones kept.
    if (end_at->before ? r >= 0 : r > 0) return false;
  }
  return true;
}

int Query::compare(const Document& a, const Document& b) const {
  for (const auto& o : order_by) {
    int r;
    if (is_name_path(o.field)) {
      r = compare_values(json{{"referenceValue", document_name(database, a.path)}},
                         json{{"referenceValue", document_name(database, b.path)}});
    } else {
      const json* x = get_field(a.fields, o.field);
      const json* y = get_field(b.fields, o.field);
      // A missing field sorts ahead of a present one, and two missing ones tie and leave the
      // decision to the next field.
      r = x && y ? compare_values(*x, *y) : (x ? 1 : y ? -1 : 0);
    }
    if (o.descending) r = -r;
    if (r) return r;
  }
  // Reached only when all fields tie. As parse_query puts __name__ last, documents with different
  // paths are told apart before this, which makes the unstable sort in run repeatable.
  return 0;
}

std::vector<Document> Query::run(std::vector<Document> docs) const {
  // Filtering comes first so that offset and limit count only matching documents, and so that the
  // sort handles no more than it must.
  docs.erase(std::remove_if(docs.begin(), docs.end(), [&](const Document& d) { return !matches_with_bounds(d); }),
             docs.end());
  std::sort(docs.begin(), docs.end(), [&](const Document& a, const Document& b) { return compare(a, b) < 0; });
  // The offset is clamped to the number of rows, so an offset of 7 over 5 rows skips 5 and leaves
  // none instead of running past the end.
  const auto skip = static_cast<size_t>(std::min<int64_t>(offset, static_cast<int64_t>(docs.size())));
  docs.erase(docs.begin(), docs.begin() + static_cast<std::ptrdiff_t>(skip));
  // The size test matters because resize would otherwise pad the result with empty documents. Five
  // rows with offset 2 and limit 10 stay at 3.
  if (limit && static_cast<size_t>(*limit) < docs.size()) docs.resize(static_cast<size_t>(*limit));
  return docs;
}

}  // namespace lc::firestore
