// UTF-8 checks for text that will be echoed back in JSON or HTML; the
// checks themselves live in shared/utf8.hpp.
#pragma once

#include "shared/utf8.hpp"

namespace lc::utf8 {

// Well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
using mb::utf8::valid;

// The number of code points of valid UTF-8 text; nullopt when not valid.
using mb::utf8::code_points;

}  // namespace lc::utf8
