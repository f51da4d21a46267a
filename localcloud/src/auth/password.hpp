// Account passwords, stored only as scrypt hashes (OpenSSL's EVP_PBE_scrypt,
// a memory-hard function) in the form "scrypt$N$r$p$salt$hash".
#pragma once

#include <string>
#include <string_view>

namespace lc::auth {

inline constexpr std::size_t kMinPasswordLength = 8;
inline constexpr std::size_t kMaxPasswordLength = 256;

// A fresh hash of `password` with a random salt; empty if OpenSSL fails.
std::string hashPassword(std::string_view password);

// Whether `password` matches `stored`; false for an empty or malformed hash.
bool passwordMatches(std::string_view password, std::string_view stored);

}  // namespace lc::auth
