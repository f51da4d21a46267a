// The origin of a URL, as web engines serialise it: "scheme://host[:port]"
// with default ports dropped, or "null" for URLs without an authority.
#pragma once

#include <string>
#include <string_view>

namespace mb::host {

std::string origin_of(std::string_view url);

}  // namespace mb::host
