// The two cryptographic primitives both executables need: SHA-256 and bytes
// from the system's secure random generator. OpenSSL provides them on Linux,
// the platform's CNG (bcrypt) on Windows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mb::crypto {

// The 32-byte SHA-256 digest of `data`.
std::string sha256(std::string_view data);

// `count` bytes from the system's secure generator; nullopt when it fails,
// so no caller can mistake a failure for an unguessable value.
std::optional<std::string> random_bytes(std::size_t count);

}  // namespace mb::crypto
