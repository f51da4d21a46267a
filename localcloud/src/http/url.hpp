// Percent-encoding as the server reads it: strictly, so a malformed escape
// or a NUL byte refuses the whole value and nothing acts on a half-read one.
// The decoder and encoder themselves live in shared/percent.hpp.
#pragma once

#include "shared/percent.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace lc::http {

// Decodes %XX escapes (and "+" as a space when `plus_is_space`); nullopt for
// a malformed escape or a NUL byte.
inline std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space = false) {
  return mb::url::percent_decode(text, plus_is_space ? mb::url::kStrictForm : mb::url::kStrictPath);
}

using mb::url::percent_encode;

}  // namespace lc::http
