// Account passwords, stored only as scrypt hashes (OpenSSL's EVP_PBE_scrypt,
// a memory-hard function) in the form "scrypt$N$r$p$salt$hash". They are for
// the class server, which runs on Linux (password_openssl.cpp); the Windows
// build has none (password_none.cpp) and refuses --account-passwords.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lc::auth {

inline constexpr std::size_t kMinPasswordLength = 8;
inline constexpr std::size_t kMaxPasswordLength = 256;

// Whether this build has password accounts at all.
bool accountPasswordsAvailable();

// A fresh hash of `password` with a random salt; empty if OpenSSL fails (or
// where there are no password accounts).
std::string hashPassword(std::string_view password);

// Whether `password` matches `stored`; false for an empty or malformed hash
// (and always where there are no password accounts).
bool passwordMatches(std::string_view password, std::string_view stored);

}  // namespace lc::auth
