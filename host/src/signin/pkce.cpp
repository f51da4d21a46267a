#include "pkce.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <utility>

namespace mb::signin {

std::string base64url(std::string_view bytes) {
  // OpenSSL writes standard base64 with padding; the URL alphabet swaps two
  // characters and drops the padding.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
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
