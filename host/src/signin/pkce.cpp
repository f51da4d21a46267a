#include "pkce.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <utility>

namespace mb::signin {

std::string base64url(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  auto byte = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned n = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const unsigned n = byte(i) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
  } else if (rest == 2) {
    const unsigned n = (byte(i) << 16) | (byte(i + 1) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
  }
  return out;
}

Result<std::string> random_bytes(std::size_t count) {
  if (count > static_cast<std::size_t>(INT_MAX)) return Error{"Too many random bytes requested."};
  std::string bytes(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
    return Error{"The secure random generator failed."};
  }
  return bytes;
}

std::string code_challenge(std::string_view verifier) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    return {};  // only on allocation failure inside OpenSSL; make_pkce reports it
  }
  return base64url(std::string_view(reinterpret_cast<const char*>(digest), length));
}

PkceSecrets::~PkceSecrets() { wipe(verifier); }

Result<PkceSecrets> make_pkce() {
  auto verifier_bytes = random_bytes(48);
  if (!verifier_bytes) return Error{verifier_bytes.error()};
  auto state_bytes = random_bytes(16);
  if (!state_bytes) return Error{state_bytes.error()};

  PkceSecrets secrets;
  secrets.verifier = base64url(verifier_bytes.value());
  secrets.state = base64url(state_bytes.value());
  secrets.challenge = code_challenge(secrets.verifier);
  wipe(verifier_bytes.value());
  if (secrets.challenge.empty()) return Error{"Could not compute the PKCE challenge."};
  return Result<PkceSecrets>(std::move(secrets));
}

void wipe(std::string& secret) noexcept {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

}  // namespace mb::signin
