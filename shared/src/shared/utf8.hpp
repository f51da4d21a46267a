// UTF-8 checks for bytes that arrive from outside (URLs, form fields, JSON
// strings) before they are echoed, stored or looked up.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mb::utf8 {

// Well-formed UTF-8: no overlong forms, surrogates or code points above
// U+10FFFF.
bool valid(std::string_view bytes);

// The number of code points of well-formed text; nullopt when it is not.
std::optional<std::size_t> code_points(std::string_view bytes);

// The bytes read as UTF-8, each maximal invalid subpart replaced by U+FFFD.
std::string lossy(std::string_view bytes);

}  // namespace mb::utf8
