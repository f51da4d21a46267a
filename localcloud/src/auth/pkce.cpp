#include "auth/pkce.hpp"

#include "common/base64.hpp"
#include "auth/crypto.hpp"

#include <algorithm>

namespace lc::auth {

namespace {
bool unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}
}  // namespace

std::string pkceChallengeS256(std::string_view verifier) { return base64url_encode(sha256(verifier)); }

bool pkceVerifierWellFormed(std::string_view verifier) {
  return verifier.size() >= 43 && verifier.size() <= 128 &&
         std::all_of(verifier.begin(), verifier.end(), unreserved);
}

bool pkceChallengeWellFormed(std::string_view challenge) {
  return challenge.size() == 43 && std::all_of(challenge.begin(), challenge.end(), [](char c) {
           return unreserved(c) && c != '.' && c != '~';
         });
}

bool pkceMatches(std::string_view verifier, std::string_view challenge) {
  return pkceVerifierWellFormed(verifier) && constantTimeEquals(pkceChallengeS256(verifier), challenge);
}

}  // namespace lc::auth
