// JSON text helpers that never throw on odd input.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace lc {

// Compact text; invalid UTF-8 is replaced instead of throwing.
inline std::string dump(const nlohmann::json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
// ASCII-only text (non-ASCII escaped as \uXXXX), so characters equal bytes.
inline std::string dump_ascii(const nlohmann::json& j) {
  return j.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}
// Parses with a depth bound; nullopt on any error.
std::optional<nlohmann::json> parse_json(std::string_view text, int max_depth = 64);

}  // namespace lc
