// base64url without padding (RFC 4648 §5), as used by JWTs, PKCE and our
// opaque tokens.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lc::auth {

std::string base64urlEncode(std::string_view bytes);
// Accepts unpadded or correctly padded input; nullopt on any other character
// or an impossible length.
std::optional<std::string> base64urlDecode(std::string_view text);

}  // namespace lc::auth
