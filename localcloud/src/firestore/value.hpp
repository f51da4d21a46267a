// Firestore values in their REST JSON form ({"integerValue":"5"}, ...):
// checking and normalising what clients send, and the total order and
// equality the service uses for queries and array transforms.
#pragma once

#include "common/base64.hpp"
#include "firestore/status.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lc::firestore {

using nlohmann::json;

// Type classes in their cross-type sort order. A vector is a map of the
// form {"__type__": "__vector__", "value": [numbers]}, ordered on its own
// between arrays and maps.
enum class TypeOrder { Null, Boolean, Number, Timestamp, String, Bytes, Reference, GeoPoint, Array, Vector, Map };

// Checks a value and returns its canonical form: integers as decimal strings,
// timestamps as UTC with six fraction digits, empty arrays/maps as {}.
// Nesting deeper than `kMaxDepth` is refused.
inline constexpr int kMaxDepth = 20;
Result<json> normalize_value(const json& value, int depth = 0);
// Same for a "fields" map (object of name → value).
Result<json> normalize_fields(const json& fields, int depth = 0);

// Precondition: values are normalised.
TypeOrder type_order(const json& value);
int compare_values(const json& a, const json& b);  // <0, 0, >0
bool values_equal(const json& a, const json& b);
bool is_nan(const json& value);
bool is_number(const json& value);
bool is_integer(const json& value);
bool is_array(const json& value);
bool is_null(const json& value);
bool is_vector(const json& value);

// A document or collection id of the numeric form "__id<int64>__".
std::optional<int64_t> numeric_id(std::string_view segment);
// Ids of the form "__…__" are reserved, except the numeric form.
bool is_reserved_id(std::string_view segment);

// Numbers: reading and making values.
std::optional<int64_t> integer_of(const json& value);
double double_of(const json& value);  // integers converted; NaN for non-numbers
json integer_value(int64_t v);
json double_value(double v);

// Timestamps: microseconds since the epoch <-> RFC 3339 "…Z".
std::string format_timestamp(int64_t micros);
std::optional<int64_t> parse_timestamp(std::string_view text);
json timestamp_value(int64_t micros);

}  // namespace lc::firestore
