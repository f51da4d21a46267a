// Typed reads of client JSON. nlohmann's value()/at()/get() throw when a
// member has another type than expected; these answer nullopt instead, so
// a wrong-typed field becomes a clear refusal rather than an exception.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace lc::json_fields {

// The member `key`, or nullptr when `object` is not an object or lacks it.
inline const nlohmann::json* find(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Absent or null: `fallback`. A string: its text. Anything else: nullopt.
inline std::optional<std::string> string_or(const nlohmann::json& object, std::string_view key,
                                            std::string fallback) {
  const auto* v = find(object, key);
  if (!v || v->is_null()) return fallback;
  if (!v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// Absent or null: `fallback`. A boolean: its value. Anything else: nullopt.
inline std::optional<bool> bool_or(const nlohmann::json& object, std::string_view key, bool fallback) {
  const auto* v = find(object, key);
  if (!v || v->is_null()) return fallback;
  if (!v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

}  // namespace lc::json_fields
