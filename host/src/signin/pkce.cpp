#include "pkce.hpp"

#include <exception>
#include <utility>

#include "shared/digest.hpp"

namespace mb::signin {

std::string base64url(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  auto byte = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned group = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
    out += kAlphabet[group & 63];
  }
  // One or two bytes left: two or three characters, no padding.
  if (const std::size_t left = bytes.size() - i; left > 0) {
    const unsigned group = (byte(i) << 16) | (left == 2 ? byte(i + 1) << 8 : 0u);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    if (left == 2) out += kAlphabet[(group >> 6) & 63];
  }
  return out;
}

std::string code_challenge(std::string_view verifier) {
  try {
    return base64url(crypto::sha256(verifier));
  } catch (const std::exception&) {
    return {};  // the platform's hash failed; make_pkce reports it
  }
}

PkceSecrets::~PkceSecrets() { wipe(verifier); }

Result<PkceSecrets> make_pkce() {
  auto verifier_bytes = crypto::random_bytes(48);
  auto state_bytes = crypto::random_bytes(16);
  if (!verifier_bytes || !state_bytes) {
    if (verifier_bytes) wipe(*verifier_bytes);
    return Error{"The secure random generator failed."};
  }

  PkceSecrets secrets;
  secrets.verifier = base64url(*verifier_bytes);
  secrets.state = base64url(*state_bytes);
  secrets.challenge = code_challenge(secrets.verifier);
  wipe(*verifier_bytes);
  if (secrets.challenge.empty()) return Error{"Could not compute the PKCE challenge."};
  return Result<PkceSecrets>(std::move(secrets));
}

void wipe(std::string& secret) noexcept {
  // Through a volatile pointer, so the compiler cannot drop the stores as
  // dead writes to memory that is about to be released.
  volatile char* bytes = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
  secret.clear();
}

}  // namespace mb::signin
