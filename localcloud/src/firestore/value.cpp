/*
 * Checks incoming Firestore JSON values, rewrites them into one normal form and defines the order
 * in which values sort. normalize_fields and normalize_value call each other down through nested
 * maps and arrays and stop at the first error. The accessors and compare_values build on that
 * form: integers as text, NaN and infinities as strings, timestamps at a fixed width, and empty
 * arrays and maps without their inner key. Timestamps are handled as microseconds since 1970 and
 * converted to and from text at the end of the file.
 */
#include "firestore/value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace lc::firestore {

namespace {

Status bad(std::string message) { return Status::error(Code::InvalidArgument, std::move(message)); }

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The whole text must be a number that fits: "12x" leaves a character unread, "+5" is refused
// because from_chars takes no plus sign, and an overflow sets ec.
std::optional<int64_t> parse_int64(std::string_view s) {
  int64_t v = 0;
  if (s.empty()) return std::nullopt;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Days since 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // is the last day of its year.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted first to round down: y = -1
  // gives era -1 and yoe 399, not era 0 and a negative yoe.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the values are y 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
  // 135080 is 719468, and the result is day 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of days_from_civil. Day 0 becomes 719468, which gives era 4, doe 135080, yoe 369,
// doy 306 and mp 10, and so 1 January; the last line moves the year from 1969 to 1970.
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365; otherwise the last days of a 400-year era
  // would count as a year too many.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y += m <= 2;
}

// Seconds of 0001-01-01 and 9999-12-31T23:59:59, the range Firestore accepts.
constexpr int64_t kMinSeconds = -62135596800;
constexpr int64_t kMaxSeconds = 253402300799;

int sign(double d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

int compare_numbers(const json& a, const json& b) {
  const bool an = is_nan(a), bn = is_nan(b);
  // NaN sorts before every other number and equals itself, which keeps sorting consistent.
  if (an || bn) return an && bn ? 0 : an ? -1 : 1;
  auto ai = integer_of(a), bi = integer_of(b);
  // Two integers are compared as integers, since a double can't tell 9007199254740993 from
  // 9007199254740992.
  if (ai && bi) return *ai < *bi ? -1 : *ai > *bi ? 1 : 0;
  const double ad = double_of(a), bd = double_of(b);
  if (ai || bi) {
    // Mixed: compare exactly when the double is outside int64 or fractional.
    const int64_t i = ai ? *ai : *bi;
    const double d = ai ? bd : ad;
    int r;
    // Doubles outside the int64 range, infinities included, are settled first because casting them
    // to int64_t is undefined.
    if (d >= 9223372036854775808.0) r = -1;
    else if (d < -9223372036854775808.0) r = 1;
    else {
      // Compares whole parts, then lets the fraction decide. For 3 and 3.5 both whole parts are 3
      // and the fraction is positive, so r is -1; for -3 and -3.5 it is negative, so r is 1.
      const auto t = static_cast<int64_t>(std::trunc(d));
      if (i != t) r = i < t ? -1 : 1;
      else r = -sign(d - std::trunc(d));
    }
    // r is the integer measured against the double, so it is turned round when b holds the
    // integer.
    return ai ? r : -r;
  }
  return ad < bd ? -1 : ad > bd ? 1 : 0;
}

int compare_strings(const std::string& a, const std::string& b) {
  // std::string compares char as signed on some platforms; compare bytes.
  const size_t n = std::min(a.size(), b.size());
  const int r = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (r) return r < 0 ? -1 : 1;
  // With equal bytes up to the shorter length, the shorter string comes first: "ab" before "abc".
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Numeric ids ("__id7__") come before every other id and compare as
// numbers, as the client library sorts them.
int compare_segments(const std::string& a, const std::string& b) {
  // "__id7__" sorts before "__id10__" here, although as text it would come after.
  const auto x = numeric_id(a), y = numeric_id(b);
  if (x && y) return *x < *y ? -1 : *x > *y ? 1 : 0;
  if (x || y) return x ? -1 : 1;
  return compare_strings(a, b);
}

// Compares path segment by segment, so that the slash does not take part as a character. "a/b"
// comes before "a-b/c" because "a" is shorter than "a-b", while plain byte order would put '-'
// before '/'.
int compare_references(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i <= a.size() && j <= b.size()) {
    const size_t ie = std::min(a.find('/', i), a.size());
    const size_t je = std::min(b.find('/', j), b.size());
    const int r = compare_segments(a.substr(i, ie - i), b.substr(j, je - j));
    if (r) return r;
    const bool a_end = ie >= a.size(), b_end = je >= b.size();
    // When one path ends first it is a prefix of the other, so a parent sorts before what lies
    // below it.
    if (a_end || b_end) return a_end == b_end ? 0 : a_end ? -1 : 1;
    i = ie + 1;
    j = je + 1;
  }
  return 0;
}

// Static because array_values returns a reference, which a temporary could not back.
const json& empty_array() {
  static const json v = json::array();
  return v;
}
const json& empty_object() {
  static const json v = json::object();
  return v;
}

const json& array_values(const json& v) {
  const auto& a = v.at("arrayValue");
  auto it = a.find("values");
  return it == a.end() ? empty_array() : *it;
}
const json& map_fields(const json& v) {
  const auto& m = v.at("mapValue");
  auto it = m.find("fields");
  return it == m.end() ? empty_object() : *it;
}

// The elements of a vector's "value" array; null when it has none.
const json* get_vector_values(const json& v) {
  const auto& f = map_fields(v);
  auto it = f.find("value");
  if (it == f.end() || !it->contains("arrayValue")) return nullptr;
  const auto& av = it->at("arrayValue");
  auto vs = av.find("values");
  return vs == av.end() ? nullptr : &*vs;
}

}  // namespace

// Returns no partial result: the first bad field's status is passed on. Values sit one level below
// depth, so a mapValue passes its own depth and the level is counted once. Names are measured in
// bytes.
Result<json> normalize_fields(const json& fields, int depth) {
  if (!fields.is_object()) return bad("Invalid fields: expected an object.");
  json out = json::object();
  for (const auto& [name, value] : fields.items()) {
    if (name.empty()) return bad("Field names must not be empty.");
    if (name.size() > 1500) return bad("Field name is too long.");
    auto v = normalize_value(value, depth + 1);
    if (!v) return v.status();
    out[name] = std::move(*v);
  }
  return out;
}

Result<json> normalize_value(const json& value, int depth) {
  // Checked before descending, which bounds the recursion that a hostile or broken message could
  // ask for.
  if (depth > kMaxDepth) return bad("Value is nested too deeply.");
  if (!value.is_object() || value.size() != 1) return bad("Invalid value: expected exactly one value kind.");
  const auto first = value.begin();
  const std::string& kind = first.key();
  const json& v = first.value();
  if (kind == "nullValue") {
    if (!v.is_null() && !(v.is_string() && v == "NULL_VALUE")) return bad("Invalid nullValue.");
    return json{{"nullValue", "NULL_VALUE"}};
  }
  if (kind == "booleanValue") {
    if (!v.is_boolean()) return bad("Invalid booleanValue.");
    return json{{"booleanValue", v}};
  }
  if (kind == "integerValue") {
    std::optional<int64_t> i;
    if (v.is_number_integer()) {
      // A larger unsigned number, such as 9223372036854775808, would turn negative in the
      // conversion below.
      if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return bad("integerValue out of range.");
      i = v.get<int64_t>();
    } else if (v.is_string()) {
      i = parse_int64(v.get_ref<const std::string&>());
    }
    if (!i) return bad("Invalid integerValue.");
    // The number 5 and the text "5" both end up as the text "5".
    return integer_value(*i);
  }
  if (kind == "doubleValue") {
    if (v.is_number()) return double_value(v.get<double>());
    if (v.is_string()) {
      const auto& s = v.get_ref<const std::string&>();
      if (s == "NaN") return double_value(std::nan(""));
      if (s == "Infinity") return double_value(std::numeric_limits<double>::infinity());
      if (s == "-Infinity") return double_value(-std::numeric_limits<double>::infinity());
      if (s == "-0") return double_value(-0.0);
      double d = 0;
      // The whole text has to be consumed, so "1.5x" is refused.
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
      if (ec == std::errc() && p == s.data() + s.size()) return double_value(d);
    }
    return bad("Invalid doubleValue.");
  }
  if (kind == "timestampValue") {
    if (!v.is_string()) return bad("Invalid timestampValue.");
    auto t = parse_timestamp(v.get_ref<const std::string&>());
    if (!t) return bad("Invalid timestampValue.");
    // Written anew in UTC so that texts can be compared: "2024-01-01T02:00:00+02:00" becomes
    // "2024-01-01T00:00:00.000000Z".
    return timestamp_value(*t);
  }
  if (kind == "stringValue") {
    if (!v.is_string()) return bad("Invalid stringValue.");
    if (v.get_ref<const std::string&>().size() > 1048487) return bad("stringValue is too long.");
    return json{{"stringValue", v}};
  }
  if (kind == "bytesValue") {
    // Decoded only to prove that it can be; the text is kept as it came, and compare_values
    // decodes it again.
    if (!v.is_string() || !base64_decode(v.get_ref<const std::string&>())) return bad("Invalid bytesValue.");
    return json{{"bytesValue", v}};
  }
  if (kind == "referenceValue") {
    if (!v.is_string()) return bad("Invalid referenceValue.");
    const auto& s = v.get_ref<const std::string&>();
    if (s.rfind("projects/", 0) != 0 || s.find("/documents/") == std::string::npos)
      return bad("Invalid referenceValue: " + s.substr(0, 200));
    return json{{"referenceValue", v}};
  }
  if (kind == "geoPointValue") {
    if (!v.is_object()) return bad("Invalid geoPointValue.");
    auto num = [&](const char* k) -> std::optional<double> {
      auto it = v.find(k);
      // An absent coordinate counts as 0, while one that is not a number fails the whole point.
      if (it == v.end()) return 0.0;
      if (!it->is_number()) return std::nullopt;
      return it->get<double>();
    };
    auto lat = num("latitude"), lng = num("longitude");
    if (!lat || !lng || std::abs(*lat) > 90 || std::abs(*lng) > 180) return bad("Invalid geoPointValue.");
    return json{{"geoPointValue", {{"latitude", *lat}, {"longitude", *lng}}}};
  }
  if (kind == "arrayValue") {
    if (!v.is_object()) return bad("Invalid arrayValue.");
    auto it = v.find("values");
    if (it == v.end() || it->is_null()) return json{{"arrayValue", json::object()}};
    if (!it->is_array()) return bad("Invalid arrayValue.");
    json values = json::array();
    for (const auto& e : *it) {
      // Only an array directly inside an array is refused; one inside a map that is itself an
      // element passes.
      if (e.is_object() && e.contains("arrayValue")) return bad("Cannot have nested arrays.");
      auto n = normalize_value(e, depth + 1);
      if (!n) return n.status();
      values.push_back(std::move(*n));
    }
    // An empty list is stored like an absent one, so array_values meets a single form for both.
    if (values.empty()) return json{{"arrayValue", json::object()}};
    return json{{"arrayValue", {{"values", std::move(values)}}}};
  }
  if (kind == "mapValue") {
    if (!v.is_object()) return bad("Invalid mapValue.");
    auto it = v.find("fields");
    if (it == v.end() || it->is_null()) return json{{"mapValue", json::object()}};
    auto f = normalize_fields(*it, depth);
    if (!f) return f.status();
    if (f->empty()) return json{{"mapValue", json::object()}};
    return json{{"mapValue", {{"fields", std::move(*f)}}}};
  }
  return bad("Unknown value kind: " + kind.substr(0, 40));
}

// Reads the first key, so the value must be an object with one kind, as normalize_value leaves it.
// A vector has the shape of a map and is told apart last; any kind not listed also ends up there.
TypeOrder type_order(const json& v) {
  const auto& kind = v.begin().key();
  if (kind == "nullValue") return TypeOrder::Null;
  if (kind == "booleanValue") return TypeOrder::Boolean;
  if (kind == "integerValue" || kind == "doubleValue") return TypeOrder::Number;
  if (kind == "timestampValue") return TypeOrder::Timestamp;
  if (kind == "stringValue") return TypeOrder::String;
  if (kind == "bytesValue") return TypeOrder::Bytes;
  if (kind == "referenceValue") return TypeOrder::Reference;
  if (kind == "geoPointValue") return TypeOrder::GeoPoint;
  if (kind == "arrayValue") return TypeOrder::Array;
  return is_vector(v) ? TypeOrder::Vector : TypeOrder::Map;
}

bool is_vector(const json& v) {
  auto m = v.find("mapValue");
  if (m == v.end()) return false;
  auto f = m->find("fields");
  if (f == m->end()) return false;
  auto t = f->find("__type__");
  return t != f->end() && t->value("stringValue", "") == "__vector__";
}

std::optional<int64_t> numeric_id(std::string_view s) {
  if (s.size() < 7 || !s.starts_with("__id") || !s.ends_with("__")) return std::nullopt;
  // Cuts off "__id" and the closing "__": "__id7__" has 7 characters, the shortest length allowed,
  // and leaves 1 character, "7". A leading minus is accepted, but digits must follow it.
  const std::string_view digits = s.substr(4, s.size() - 6);
  if (!all_digits(digits.starts_with('-') ? digits.substr(1) : digits)) return std::nullopt;
  return parse_int64(digits);
}

bool is_reserved_id(std::string_view s) {
  // The length check keeps "__" and "___" out, where the same underscores would count as both
  // start and end. An id whose number overflows int64 is not numeric and so counts as reserved.
  return s.size() >= 4 && s.starts_with("__") && s.ends_with("__") && !numeric_id(s);
}

bool is_nan(const json& v) {
  auto it = v.find("doubleValue");
  if (it == v.end()) return false;
  if (it->is_string()) return *it == "NaN";
  return it->is_number() && std::isnan(it->get<double>());
}
bool is_number(const json& v) { return v.contains("integerValue") || v.contains("doubleValue"); }
bool is_integer(const json& v) { return v.contains("integerValue"); }
bool is_array(const json& v) { return v.contains("arrayValue"); }
bool is_null(const json& v) { return v.contains("nullValue"); }

std::optional<int64_t> integer_of(const json& v) {
  auto it = v.find("integerValue");
  if (it == v.end()) return std::nullopt;
  if (it->is_string()) return parse_int64(it->get_ref<const std::string&>());
  if (it->is_number_integer()) return it->get<int64_t>();
  return std::nullopt;
}

// Yields NaN for whatever it can't read, including values that hold no number, so the result alone
// does not prove that the value was NaN.
double double_of(const json& v) {
  if (auto i = integer_of(v)) return static_cast<double>(*i);
  auto it = v.find("doubleValue");
  if (it == v.end()) return std::nan("");
  if (it->is_number()) return it->get<double>();
  if (it->is_string()) {
    const auto& s = it->get_ref<const std::string&>();
    if (s == "Infinity") return std::numeric_limits<double>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
    if (s == "-0") return -0.0;
  }
  return std::nan("");
}

// Kept as text because JSON readers that use doubles lose digits above 2^53.
json integer_value(int64_t v) { return json{{"integerValue", std::to_string(v)}}; }

json double_value(double d) {
  // JSON has no literal for NaN or infinity, so these travel as strings; is_nan and double_of read
  // them back.
  if (std::isnan(d)) return json{{"doubleValue", "NaN"}};
  if (std::isinf(d)) return json{{"doubleValue", d > 0 ? "Infinity" : "-Infinity"}};
  return json{{"doubleValue", d}};
}

// Expects normalised values. Different types are settled by the order of TypeOrder alone, and
// nested values recurse. Integers and doubles share one type and so compare by amount.
int compare_values(const json& a, const json& b) {
  const TypeOrder ta = type_order(a), tb = type_order(b);
  if (ta != tb) return ta < tb ? -1 : 1;
  switch (ta) {
    case TypeOrder::Null: return 0;
    case TypeOrder::Boolean: {
      const bool x = a.at("booleanValue").get<bool>(), y = b.at("booleanValue").get<bool>();
      return x == y ? 0 : x ? 1 : -1;
    }
    case TypeOrder::Number: return compare_numbers(a, b);
    case TypeOrder::Timestamp:
      // Normalised timestamps have a fixed width, so text order is time order.
      return compare_strings(a.at("timestampValue").get_ref<const std::string&>(),
                             b.at("timestampValue").get_ref<const std::string&>());
    case TypeOrder::String:
      return compare_strings(a.at("stringValue").get_ref<const std::string&>(),
                             b.at("stringValue").get_ref<const std::string&>());
    case TypeOrder::Bytes: {
      // Decoded first because base64 text does not sort like its bytes: 0xFF is "/w==" and 0x00 is
      // "AA==", yet '/' comes before 'A'.
      auto x = base64_decode(a.at("bytesValue").get_ref<const std::string&>()).value_or("");
      auto y = base64_decode(b.at("bytesValue").get_ref<const std::string&>()).value_or("");
      return compare_strings(x, y);
    }
    case TypeOrder::Reference:
      return compare_references(a.at("referenceValue").get_ref<const std::string&>(),
                                b.at("referenceValue").get_ref<const std::string&>());
    case TypeOrder::GeoPoint: {
      const auto& x = a.at("geoPointValue");
      const auto& y = b.at("geoPointValue");
      for (const char* k : {"latitude", "longitude"}) {
        const double p = x.value(k, 0.0), q = y.value(k, 0.0);
        if (p != q) return p < q ? -1 : 1;
      }
      return 0;
    }
    case TypeOrder::Array: {
      const auto& x = array_values(a);
      const auto& y = array_values(b);
      const size_t n = std::min(x.size(), y.size());
      for (size_t i = 0; i < n; ++i) {
        if (int r = compare_values(x[i], y[i])) return r;
      }
      // Equal up to the shorter length, the shorter array comes first: [1, 2] before [1, 2, 0].
      return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
    }
    case TypeOrder::Vector: {
      // Shorter vectors first, then element by element.
      const json* x = get_vector_values(a);
      const json* y = get_vector_values(b);
      const size_t nx = x ? x->size() : 0, ny = y ? y->size() : 0;
      // Length counts before content, unlike arrays: [9] comes before [1, 1].
      if (nx != ny) return nx < ny ? -1 : 1;
      for (size_t i = 0; i < nx; ++i) {
        if (int r = compare_values((*x)[i], (*y)[i])) return r;
      }
      return 0;
    }
    case TypeOrder::Map: {
      // nlohmann keeps object keys sorted, which is the order maps compare in.
      const auto& x = map_fields(a);
      const auto& y = map_fields(b);
      auto i = x.begin();
      auto j = y.begin();
      // Walks both maps in step, comparing the key and then the value of each pair. With a: 1, c:
      // 0 against a: 1, b: 5 the second map comes first, because b sorts before c and the values
      // are not reached.
      for (; i != x.end() && j != y.end(); ++i, ++j) {
        if (int r = compare_strings(i.key(), j.key())) return r;
        if (int r = compare_values(i.value(), j.value())) return r;
      }
      return i == x.end() ? (j == y.end() ? 0 : -1) : 1;
    }
  }
  return 0;
}

// Follows the sort order, so the integer 1 equals the double 1.0 and NaN equals NaN.
bool values_equal(const json& a, const json& b) { return compare_values(a, b) == 0; }

std::string format_timestamp(int64_t micros) {
  int64_t secs = micros / 1000000;
  int64_t frac = micros % 1000000;
  // Division truncates towards zero, so times before 1970 are moved down to keep each part
  // positive. For -1 the fraction becomes 999999 and the seconds -1, then rem 86399 and day -1:
  // 1969-12-31T23:59:59.999999Z.
  if (frac < 0) {
    frac += 1000000;
    secs -= 1;
  }
  int64_t days = secs / 86400;
  int64_t rem = secs % 86400;
  if (rem < 0) {
    rem += 86400;
    days -= 1;
  }
  int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  char buf[64];
  // The zero padding is what compare_values relies on: for four-digit years the text is always 27
  // characters long.
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%06lldZ", static_cast<long long>(y), m, d,
                static_cast<long long>(rem / 3600), static_cast<long long>(rem / 60 % 60),
                static_cast<long long>(rem % 60), static_cast<long long>(frac));
  return buf;
}

std::optional<int64_t> parse_timestamp(std::string_view s) {
  // YYYY-MM-DDTHH:MM:SS[.f{1,9}](Z|±HH:MM)
  if (s.size() < 20 || s.size() > 40) return std::nullopt;
  // Accepts digits only, so a sign inside a field such as "+1" is refused. The length check above
  // guarantees that the fixed positions read below exist.
  auto num = [&](size_t pos, size_t len) -> std::optional<int64_t> {
    if (pos + len > s.size() || !all_digits(s.substr(pos, len))) return std::nullopt;
    return parse_int64(s.substr(pos, len));
  };
  auto y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), se = num(17, 2);
  if (!y || !mo || !d || !h || !mi || !se || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't') ||
      s[13] != ':' || s[16] != ':')
    return std::nullopt;
  if (*mo < 1 || *mo > 12 || *d < 1 || *d > 31 || *h > 23 || *mi > 59 || *se > 60) return std::nullopt;
  size_t pos = 19;
  int64_t micros = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    size_t start = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    const size_t digits = pos - start;
    if (digits == 0 || digits > 9) return std::nullopt;
    // Keeps microseconds and cuts off the rest without rounding: ".5" is padded to 500000, and
    // ".1234567" becomes 123456.
    std::string frac(s.substr(start, std::min<size_t>(digits, 6)));
    while (frac.size() < 6) frac += '0';
    micros = *parse_int64(frac);
  }
  int64_t offset = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    auto oh = num(pos + 1, 2), om = num(pos + 4, 2);
    // The offset must end the text, which is tested before s[pos + 3] is read.
    if (!oh || !om || pos + 6 != s.size() || s[pos + 3] != ':' || *oh > 23 || *om > 59) return std::nullopt;
    offset = (*oh * 3600 + *om * 60) * (s[pos] == '+' ? 1 : -1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  // A leap second, 60, is accepted above and counted as 59. The offset is subtracted because local
  // time east of UTC runs ahead: 12:00+02:00 is 10:00Z.
  const int64_t secs = days_from_civil(*y, static_cast<unsigned>(*mo), static_cast<unsigned>(*d)) * 86400 +
                       *h * 3600 + *mi * 60 + std::min<int64_t>(*se, 59) - offset;
  // Checked after the offset, so 0001-01-01T00:00:00+01:00 falls outside. The range also keeps the
  // multiplication below within int64.
  if (secs < kMinSeconds || secs > kMaxSeconds) return std::nullopt;
  return secs * 1000000 + micros;
}

json timestamp_value(int64_t micros) { return json{{"timestampValue", format_timestamp(micros)}}; }

}  // namespace lc::firestore
