// UTF-8 checks for text that will be echoed back in JSON or HTML.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace lc::utf8 {

// Well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool valid(std::string_view text);

// The number of code points of valid UTF-8 text; nullopt when not valid.
std::optional<size_t> code_points(std::string_view text);

}  // namespace lc::utf8
