// Compact JSON Web Tokens signed with RS256. Only RS256 is ever accepted:
// "none", HMAC and every other algorithm are refused before any signature
// work, so a token cannot choose how it is checked.
#pragma once

#include "auth/crypto.hpp"
#include "auth/result.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace lc::auth {

// Tokens longer than this are refused unread.
inline constexpr std::size_t kMaxJwtLength = 16 * 1024;

std::string signJwt(const SigningKey& key, const nlohmann::json& claims);

// Checks the shape, the header (alg RS256) and the signature, and returns the
// claims. Times and audiences are the caller's business (see checkJwtClaims).
Result<nlohmann::json> verifyJwt(const SigningKey& key, std::string_view token);

struct ClaimExpectations {
  std::string issuer;
  // The "aud" claim must equal one of these.
  std::vector<std::string> audiences;
  std::int64_t now = 0;
  std::int64_t leeway = 60;  // seconds of clock skew tolerated on iat/exp
};

// Fails with the reason when the claims do not fit.
Result<Done> checkJwtClaims(const nlohmann::json& claims, const ClaimExpectations& expect);

}  // namespace lc::auth
