/*
 * Wraps OpenSSL's one-call digest and its random generator; a failed hash throws, while failed
 * random bytes come back as nullopt.
 */
#include "shared/digest.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

namespace mb::crypto {

std::string sha256(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length != 32)
    throw std::runtime_error("SHA-256 failed");
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::optional<std::string> random_bytes(std::size_t count) {
  // RAND_bytes takes an int, so a larger count is refused before the cast could change it. Zero
  // skips the call and gives an empty string.
  if (count > INT_MAX) return std::nullopt;
  std::string out(count, '\0');
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
    return std::nullopt;
  return out;
}

}  // namespace mb::crypto
