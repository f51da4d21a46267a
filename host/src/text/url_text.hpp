// Bytes from URLs and requests turned into text: percent-decoding and UTF-8
// checks. The one home of these for the whole host (the asset table's request
// paths and the sign-in listener's query values).
#pragma once

#include <string>
#include <string_view>

namespace mb::text {

// "%" and two hex digits (either case) become that byte; every other byte,
// "+" and a "%" that does not start an escape included, stays as it is.
// Total: any input decodes, so callers decide what invalid output means.
std::string percent_decode(std::string_view text);

// True when `bytes` is well-formed UTF-8 (no overlongs, surrogates or code
// points above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes read as UTF-8, each maximal invalid subpart replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace mb::text
