/*
 * Scans the text once to measure nesting, and only a text within the bound reaches nlohmann's
 * parser, with exceptions turned off.
 */
#include "common/json_text.hpp"

namespace lc {

std::optional<nlohmann::json> parse_json(std::string_view text, int max_depth) {
  // Bound nesting before parsing so hostile input cannot exhaust the stack.
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    // Brackets inside strings do not count: `{"a":"[["}` has depth 1, so it passes even with
    // max_depth 1.
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > max_depth) return std::nullopt;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

}  // namespace lc
