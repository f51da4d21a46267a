// Percent-encoding of URL paths, query strings and form bodies: the one
// decoder and encoder every part of the server uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lc::http {

// Decodes %XX escapes (and "+" as a space when `plus_is_space`); nullopt for
// a malformed escape or a NUL byte, so callers never act on a half-read value.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space = false);

// Encodes every byte except A-Z a-z 0-9 - . _ ~ as %XX.
std::string percent_encode(std::string_view text);

}  // namespace lc::http
