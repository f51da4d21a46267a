#include "auth/password.hpp"

#include "auth/crypto.hpp"
#include "common/base64.hpp"

#include <openssl/evp.h>

#include <charconv>
#include <cstdint>
#include <vector>

namespace lc::auth {

namespace {

// 16 MiB of memory per guess (128 * N * r bytes).
constexpr std::uint64_t kN = 1u << 14;
constexpr std::uint64_t kR = 8;
constexpr std::uint64_t kP = 1;
constexpr std::size_t kKeyBytes = 32;
constexpr std::uint64_t kMaxMemory = 64ull * 1024 * 1024;

std::string derive(std::string_view password, std::string_view salt, std::uint64_t n, std::uint64_t r,
                   std::uint64_t p) {
  std::string key(kKeyBytes, '\0');
  if (EVP_PBE_scrypt(password.data(), password.size(), reinterpret_cast<const unsigned char*>(salt.data()),
                     salt.size(), n, r, p, kMaxMemory, reinterpret_cast<unsigned char*>(key.data()),
                     key.size()) != 1) {
    return {};
  }
  return key;
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    auto at = text.find(sep);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool number(std::string_view text, std::uint64_t& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool accountPasswordsAvailable() { return true; }

std::string hashPassword(std::string_view password) {
  const std::string salt = random_bytes(16);
  const std::string key = derive(password, salt, kN, kR, kP);
  if (key.empty()) return {};
  return "scrypt$" + std::to_string(kN) + "$" + std::to_string(kR) + "$" + std::to_string(kP) + "$" +
         base64url_encode(salt) + "$" + base64url_encode(key);
}

bool passwordMatches(std::string_view password, std::string_view stored) {
  auto parts = split(stored, '$');
  if (parts.size() != 6 || parts[0] != "scrypt") return false;
  std::uint64_t n = 0, r = 0, p = 0;
  // Only the parameters this server writes: a tampered hash cannot ask for
  // a cheaper or a ruinously expensive derivation.
  if (!number(parts[1], n) || !number(parts[2], r) || !number(parts[3], p) || n != kN || r != kR || p != kP)
    return false;
  auto salt = base64url_decode(parts[4]);
  auto expected = base64url_decode(parts[5]);
  if (!salt || !expected || expected->size() != kKeyBytes) return false;
  const std::string key = derive(password, *salt, n, r, p);
  return !key.empty() && constantTimeEquals(key, *expected);
}

}  // namespace lc::auth
