// Turns fuzz bytes into JSON shaped like the requests the server reads:
// objects whose keys are the field names the parsers look up, holding
// values of any type. Byte-level mutation rarely gets past the JSON syntax;
// this reaches the type checks of every field directly.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace lc::fuzz {

inline constexpr const char* kFieldNames[] = {
    "structuredQuery", "structuredAggregationQuery", "aggregations", "alias", "count", "sum", "avg",
    "from", "collectionId", "allDescendants", "where", "fieldFilter", "unaryFilter", "compositeFilter",
    "field", "fieldPath", "op", "value", "filters", "orderBy", "direction", "startAt", "endAt", "before",
    "values", "limit", "offset", "documents", "writes", "update", "delete", "name", "fields", "mask",
    "fieldPaths", "updateMask", "updateTransforms", "currentDocument", "exists", "updateTime",
    "integerValue", "doubleValue", "stringValue", "booleanValue", "nullValue", "timestampValue",
    "mapValue", "arrayValue", "referenceValue", "bytesValue", "geoPointValue", "latitude", "longitude",
    "addTarget", "removeTarget", "targetId", "query", "parent", "resumeToken", "readTime", "database",
    "postBody", "requestUri", "idToken", "returnSecureToken", "grant_type", "refresh_token",
};

class Shaper {
 public:
  explicit Shaper(std::string_view bytes) : bytes_(bytes) {}

  nlohmann::json value(int depth = 0) {
    const uint8_t kind = next() % (depth > 6 ? 5 : 7);
    switch (kind) {
      case 0: return nullptr;
      case 1: return (next() & 1) != 0;
      case 2: return static_cast<int64_t>(static_cast<int8_t>(next())) * (next() % 3 == 0 ? 1000000007 : 1);
      case 3: return text();
      case 4: return static_cast<double>(static_cast<int8_t>(next())) / 3.0;
      case 5: {
        nlohmann::json a = nlohmann::json::array();
        for (int n = next() % 4; n > 0 && !done(); --n) a.push_back(value(depth + 1));
        return a;
      }
      default: {
        nlohmann::json o = nlohmann::json::object();
        for (int n = next() % 5; n > 0 && !done(); --n) {
          const char* key = kFieldNames[next() % std::size(kFieldNames)];
          o[key] = value(depth + 1);
        }
        return o;
      }
    }
  }

 private:
  bool done() const { return at_ >= bytes_.size(); }
  uint8_t next() { return done() ? 0 : static_cast<uint8_t>(bytes_[at_++]); }
  // Short strings, sometimes a known name or operator, sometimes raw bytes
  // (which may not be UTF-8).
  std::string text() {
    static constexpr const char* kWords[] = {"EQUAL", "IN", "AND", "OR", "IS_NULL", "ASCENDING", "DESCENDING",
                                             "c", "a.b", "__name__", "projects/p/databases/(default)/documents/c/d"};
    const uint8_t pick = next();
    if (pick < 128) return kWords[pick % std::size(kWords)];
    std::string out;
    for (int n = next() % 8; n > 0 && !done(); --n) out += static_cast<char>(next());
    return out;
  }

  std::string_view bytes_;
  size_t at_ = 0;
};

}  // namespace lc::fuzz
