// The per-call secrets of a PKCE authorization: code verifier, its S256
// challenge, and the state that ties the redirect to this call.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "result.hpp"

namespace mb::signin {

// RFC 4648 section 5 alphabet, no padding.
std::string base64url(std::string_view bytes);

// base64url(SHA-256(verifier)), 43 characters.
std::string code_challenge(std::string_view verifier);

struct PkceSecrets {
  std::string verifier;   // 48 random bytes, base64url: 64 characters
  std::string challenge;  // S256 of the verifier: 43 characters
  std::string state;      // 16 random bytes, base64url: 22 characters

  PkceSecrets() = default;
  PkceSecrets(PkceSecrets&&) noexcept = default;
  PkceSecrets& operator=(PkceSecrets&&) noexcept = default;
  PkceSecrets(const PkceSecrets&) = delete;
  PkceSecrets& operator=(const PkceSecrets&) = delete;
  ~PkceSecrets();  // wipes the verifier
};

// Draws a fresh verifier and state from the system's secure generator
// (mb::crypto); fails only if it does.
Result<PkceSecrets> make_pkce();

// Overwrites a secret's bytes before its memory is released.
void wipe(std::string& secret) noexcept;

}  // namespace mb::signin
