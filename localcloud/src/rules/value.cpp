/*
 * Turns stored REST JSON into the values that rules compute with, and compares those values.
 * from_rest and from_fields call each other to walk nested maps and arrays, and the first
 * malformed part replaces the whole result with an error value instead of throwing. resource_of
 * wraps the converted fields with the document's id and path. equal and order then work on the
 * finished values, choosing by the type tag which member to read.
 */
#include "rules/value.hpp"

#include "firestore/value.hpp"

#include <cmath>

namespace lc::rules {

using nlohmann::json;

Value Value::of(bool b) {
  Value v;
  v.type = Type::Bool;
  v.boolean = b;
  return v;
}
Value Value::of_int(int64_t i) {
  Value v;
  v.type = Type::Int;
  v.integer = i;
  return v;
}
Value Value::of_float(double d) {
  Value v;
  v.type = Type::Float;
  v.number = d;
  return v;
}
Value Value::of_string(std::string s) {
  Value v;
  v.type = Type::String;
  v.text = std::move(s);
  return v;
}
// Shares the integer member with Int, so the type tag must be checked before that member is read.
Value Value::of_timestamp(int64_t micros) {
  Value v;
  v.type = Type::Timestamp;
  v.integer = micros;
  return v;
}
// The items sit behind a shared pointer to const, so copying a Value shares them instead of
// copying each one. List, Set and Path all use this storage; duplicates are not removed here, even
// when the type is Set.
Value Value::of_list(List items, Type type) {
  Value v;
  v.type = type;
  v.list = std::make_shared<const List>(std::move(items));
  return v;
}
Value Value::of_map(Map m) {
  Value v;
  v.type = Type::Map;
  v.map = std::make_shared<const Map>(std::move(m));
  return v;
}
Value Value::of_path(std::vector<std::string> segments) {
  List parts;
  parts.reserve(segments.size());
  for (auto& s : segments) parts.push_back(of_string(std::move(s)));
  return of_list(std::move(parts), Type::Path);
}
Value Value::error(std::string why, bool unknown) {
  Value v;
  v.type = Type::Error;
  v.text = std::move(why);
  v.unknown = unknown;
  return v;
}
// The shape is kept as a plain pointer, so it must outlive this value and its copies.
Value Value::query_data(const security::QueryConstraints* shape, std::string prefix) {
  Value v;
  v.type = Type::QueryData;
  v.query = shape;
  v.text = std::move(prefix);
  return v;
}

const char* type_name(Value::Type t) {
  switch (t) {
    case Value::Type::Null: return "null";
    case Value::Type::Bool: return "bool";
    case Value::Type::Int: return "int";
    case Value::Type::Float: return "float";
    case Value::Type::String: return "string";
    case Value::Type::Bytes: return "bytes";
    case Value::Type::Timestamp: return "timestamp";
    case Value::Type::LatLng: return "latlng";
    case Value::Type::Path: return "path";
    case Value::Type::List: return "list";
    case Value::Type::Set: return "set";
    case Value::Type::Map: return "map";
    case Value::Type::MapDiff: return "map diff";
    case Value::Type::QueryData: return "query document";
    case Value::Type::Error: return "error";
  }
  return "value";
}

std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The test is <= so that a trailing slash still yields its empty last segment: for "a/" start
  // reaches 2, equal to the size, and "" is pushed before start becomes 3 and ends the loop.
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

namespace {


}  // namespace

Value from_fields(const json& fields, int depth) {
  if (!fields.is_object()) return Value::error("a map's fields are not an object");
  Map m;
  for (const auto& [key, value] : fields.items()) {
    Value v = from_rest(value, depth + 1);
    // One bad field fails the whole map, so a rule never sees a document with some fields silently
    // missing.
    if (v.is_error()) return v;
    m.emplace(key, std::move(v));
  }
  return Value::of_map(std::move(m));
}

Value from_rest(const json& value, int depth) {
  // Tested before any descent, which bounds the recursion however deeply the stored JSON is
  // nested.
  if (depth > firestore::kMaxDepth + 2) return Value::error("a value is nested too deeply");
  // Exactly one key is required, which also makes begin() valid to read below.
  if (!value.is_object() || value.size() != 1) return Value::error("a stored value is malformed");
  const auto first = value.begin();
  const std::string& kind = first.key();
  const json& inner = first.value();
  if (kind == "nullValue") return Value::null();
  if (kind == "booleanValue" && inner.is_boolean()) return Value::of(inner.get<bool>());
  if (kind == "integerValue") {
    // When the conversion fails, control leaves the chain and reaches the malformed error at the
    // end; a timestamp that does not parse takes the same way.
    if (auto i = firestore::integer_of(value)) return Value::of_int(*i);
  } else if (kind == "doubleValue") {
    if (inner.is_number()) return Value::of_float(inner.get<double>());
    return Value::of_float(firestore::double_of(value));
  } else if (kind == "stringValue" && inner.is_string()) {
    return Value::of_string(inner.get<std::string>());
  } else if (kind == "timestampValue" && inner.is_string()) {
    if (auto t = firestore::parse_timestamp(inner.get_ref<const std::string&>())) return Value::of_timestamp(*t);
  } else if (kind == "bytesValue" && inner.is_string()) {
    Value v;
    v.type = Value::Type::Bytes;
    // The text stays encoded, so equal compares the encodings, not decoded bytes.
    v.text = inner.get<std::string>();
    return v;
  } else if (kind == "referenceValue" && inner.is_string()) {
    // projects/P/databases/D/documents/a/b → /databases/D/documents/a/b
    auto parts = split_path(inner.get<std::string>());
    // Dropping the first two segments gives the same shape as path_of, so a stored reference can
    // equal a path built there. Text without that prefix is split and kept whole.
    if (parts.size() >= 4 && parts[0] == "projects") parts.erase(parts.begin(), parts.begin() + 2);
    return Value::of_path(std::move(parts));
  } else if (kind == "geoPointValue" && inner.is_object()) {
    Value v;
    v.type = Value::Type::LatLng;
    auto lat = inner.find("latitude");
    auto lng = inner.find("longitude");
    v.number = lat != inner.end() && lat->is_number() ? lat->get<double>() : 0.0;
    v.number2 = lng != inner.end() && lng->is_number() ? lng->get<double>() : 0.0;
    return v;
  } else if (kind == "arrayValue" && inner.is_object()) {
    List items;
    // An array without "values" is a valid empty list; only a "values" that is not an array is an
    // error.
    if (auto vs = inner.find("values"); vs != inner.end()) {
      if (!vs->is_array()) return Value::error("a stored array is malformed");
      items.reserve(vs->size());
      for (const auto& item : *vs) {
        Value v = from_rest(item, depth + 1);
        if (v.is_error()) return v;
        items.push_back(std::move(v));
      }
    }
    return Value::of_list(std::move(items));
  } else if (kind == "mapValue" && inner.is_object()) {
    auto fs = inner.find("fields");
    if (fs == inner.end()) return Value::of_map({});
    return from_fields(*fs, depth + 1);
  }
  return Value::error("a stored value is malformed");
}

Value path_of(const std::string& database, const std::string& path) {
  std::vector<std::string> parts = {"databases", database, "documents"};
  for (auto& s : split_path(path)) parts.push_back(std::move(s));
  return Value::of_path(std::move(parts));
}

Value resource_of(const std::string& database, const std::string& path, const json& fields) {
  Map m;
  // If the fields are malformed, the error value is stored under "data" and the map is still
  // built, so id and __name__ stay usable.
  m.emplace("data", from_fields(fields));
  auto slash = path.rfind('/');
  m.emplace("id", Value::of_string(slash == std::string::npos ? path : path.substr(slash + 1)));
  m.emplace("__name__", path_of(database, path));
  return Value::of_map(std::move(m));
}

bool equal(const Value& a, const Value& b) {
  using T = Value::Type;
  if (a.is_number() && b.is_number()) {
    if (a.type == T::Int && b.type == T::Int) return a.integer == b.integer;
    // Two ints were compared exactly above; a mixed pair goes through double, which rounds beyond
    // 2^53: 9007199254740993 equals 9007199254740992.0 here.
    const double x = a.type == T::Int ? static_cast<double>(a.integer) : a.number;
    const double y = b.type == T::Int ? static_cast<double>(b.integer) : b.number;
    return x == y;
  }
  if (a.type != b.type) return false;
  switch (a.type) {
    case T::Null: return true;
    case T::Bool: return a.boolean == b.boolean;
    case T::String:
    case T::Bytes: return a.text == b.text;
    case T::Timestamp: return a.integer == b.integer;
    case T::LatLng: return a.number == b.number && a.number2 == b.number2;
    case T::Path:
    case T::List: {
      if (a.list->size() != b.list->size()) return false;
      for (std::size_t i = 0; i < a.list->size(); ++i) {
        if (!equal((*a.list)[i], (*b.list)[i])) return false;
      }
      return true;
    }
    case T::Set: {
      if (a.list->size() != b.list->size()) return false;
      // Order does not matter: each element of a is searched for in b, at quadratic cost. With
      // equal sizes this one direction is enough only while neither set holds duplicates; {1, 1}
      // against {1, 2} would pass.
      for (const auto& x : *a.list) {
        bool found = false;
        for (const auto& y : *b.list) found = found || equal(x, y);
        if (!found) return false;
      }
      return true;
    }
    case T::Map: {
      if (a.map->size() != b.map->size()) return false;
      // Both maps iterate in key order, so equal maps line up pair by pair, and the size check
      // keeps j from running past its end.
      for (auto i = a.map->begin(), j = b.map->begin(); i != a.map->end(); ++i, ++j) {
        if (i->first != j->first || !equal(i->second, j->second)) return false;
      }
      return true;
    }
    // Map diffs, query documents and errors equal nothing, not even themselves.
    default:
      return false;
  }
}

std::optional<int> order(const Value& a, const Value& b) {
  using T = Value::Type;
  // Compares instead of subtracting, since the difference of two distant int64 values could
  // overflow.
  auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  if (a.is_number() && b.is_number()) {
    if (a.type == T::Int && b.type == T::Int) return sign(a.integer, b.integer);
    const double x = a.type == T::Int ? static_cast<double>(a.integer) : a.number;
    const double y = b.type == T::Int ? static_cast<double>(b.integer) : b.number;
    // Without this test sign would return 0 for NaN, as neither side is less, and the pair would
    // look equal.
    if (std::isnan(x) || std::isnan(y)) return std::nullopt;
    return sign(x, y);
  }
  if (a.type != b.type) return std::nullopt;
  // Strings order by byte value, and the result of compare, which may be any int, is reduced to
  // -1, 0 or 1.
  if (a.type == T::String) return sign(a.text.compare(b.text), 0);
  if (a.type == T::Timestamp) return sign(a.integer, b.integer);
  // Two values of the same type can still have no order, such as bools, lists or paths, though
  // equal accepts them.
  return std::nullopt;
}

}  // namespace lc::rules
