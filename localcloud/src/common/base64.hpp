// base64 (RFC 4648): the standard alphabet with padding, as Firestore sends
// bytes, and the URL alphabet without padding, as JWTs, PKCE and opaque
// tokens use it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lc {

enum class Base64 { Standard, Url };

// Standard: "+/" and "=" padding. Url: "-_" and no padding.
std::string base64_encode(std::string_view bytes, Base64 alphabet = Base64::Standard);
std::string base64url_encode(std::string_view bytes);

// Accepts the alphabet's characters only, padded or not, in the one
// canonical spelling (unused trailing bits zero); nullopt for anything else.
std::optional<std::string> base64_decode(std::string_view text, Base64 alphabet = Base64::Standard);
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace lc
