// Values as rules see them: what a document's REST fields become, what the
// request offers, and the error value that makes a condition deny.
#pragma once

#include "security/access.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lc::rules {

struct Value;
using List = std::vector<Value>;
using Map = std::map<std::string, Value>;

struct Value {
  enum class Type { Null, Bool, Int, Float, String, Bytes, Timestamp, LatLng, Path, List, Set, Map, MapDiff, QueryData, Error };
  Type type = Type::Null;
  bool boolean = false;
  int64_t integer = 0;  // Int; Timestamp in microseconds
  double number = 0;    // Float; LatLng latitude
  double number2 = 0;   // LatLng longitude
  std::string text;     // String, Bytes (base64), Error's reason, QueryData's field prefix
  std::shared_ptr<const List> list;  // List, Set, Path (segments as strings)
  std::shared_ptr<const Map> map;    // Map; MapDiff: the map diff() was called on
  std::shared_ptr<const Map> other;  // MapDiff: diff()'s argument
  const security::QueryConstraints* query = nullptr;  // QueryData
  // Error: raised because a list query's documents are not known, which
  // makes "cannot be proved" the reason for the denial.
  bool unknown = false;

  static Value null() { return {}; }
  static Value of(bool b);
  static Value of_int(int64_t i);
  static Value of_float(double d);
  static Value of_string(std::string s);
  static Value of_timestamp(int64_t micros);
  static Value of_list(List items, Type type = Type::List);
  static Value of_map(Map m);
  static Value of_path(std::vector<std::string> segments);
  static Value error(std::string why, bool unknown = false);
  static Value query_data(const security::QueryConstraints* shape, std::string prefix);

  bool is_error() const { return type == Type::Error; }
  bool is_number() const { return type == Type::Int || type == Type::Float; }
  bool is_true() const { return type == Type::Bool && boolean; }
};

const char* type_name(Value::Type t);

// A REST value ({"stringValue": "x"}) and a REST "fields" map as values;
// anything malformed becomes an error value.
Value from_rest(const nlohmann::json& value, int depth = 0);
Value from_fields(const nlohmann::json& fields, int depth = 0);
// The resource value of a stored document: {data, id, __name__}.
Value resource_of(const std::string& database, const std::string& path, const nlohmann::json& fields);
Value path_of(const std::string& database, const std::string& path);  // /databases/D/documents/...

// Equality as rules define it: 1 == 1.0, lists by element, maps by key.
bool equal(const Value& a, const Value& b);
// <0, 0, >0 for numbers, strings, timestamps; nullopt when they do not compare.
std::optional<int> order(const Value& a, const Value& b);

// The segments of a slash-separated path ("a/b" → {"a", "b"}; "" → {""}).
std::vector<std::string> split_path(const std::string& path);

}  // namespace lc::rules
