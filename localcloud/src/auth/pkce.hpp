// Proof Key for Code Exchange (RFC 7636), method S256 only.
#pragma once

#include <string>
#include <string_view>

namespace lc::auth {

// BASE64URL(SHA256(ASCII(verifier))).
std::string pkceChallengeS256(std::string_view verifier);

// A verifier is 43-128 characters of A-Z a-z 0-9 - . _ ~.
bool pkceVerifierWellFormed(std::string_view verifier);

// A challenge for S256 is 43 base64url characters.
bool pkceChallengeWellFormed(std::string_view challenge);

bool pkceMatches(std::string_view verifier, std::string_view challenge);

}  // namespace lc::auth
