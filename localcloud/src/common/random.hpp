// Unguessable values from the system's secure generator (mb::crypto:
// OpenSSL on Linux, CNG on Windows), for anything that acts as a
// credential: session ids, codes, tokens, salts.
#pragma once

#include <cstddef>
#include <string>

namespace lc {

// `count` random bytes. Throws std::runtime_error if the generator fails,
// so no caller ever hands out an empty or predictable value.
std::string random_bytes(std::size_t count);
// `count` random bytes as base64url text.
std::string random_token(std::size_t count = 32);

}  // namespace lc
