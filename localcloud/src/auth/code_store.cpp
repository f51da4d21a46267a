/*
 * Holds issued authorization codes in a map until they are redeemed, pushed out or expired.
 * Issuing stamps the expiry, prunes and stores under the mutex; redeeming moves the grant out of
 * the map under the same mutex, then checks it on a local copy. Those checks therefore need no
 * lock, and of two racing redemptions only one finds the code.
 */
#include "auth/code_store.hpp"

#include "auth/crypto.hpp"
#include "auth/pkce.hpp"

namespace lc::auth {

void CodeStore::prune(std::int64_t now) {
  for (auto it = codes_.begin(); it != codes_.end();) {
    // An entry dies in the very second it reaches its expiry: issued at 1000 with a lifetime of
    // 300, it is gone at 1300.
    it = it->second.expiresAt <= now ? codes_.erase(it) : std::next(it);
  }
}

std::string CodeStore::issue(CodeGrant grant) {
  std::int64_t now = clock_();
  grant.expiresAt = now + lifetime_;
  std::string code = random_token(32);
  std::lock_guard lock(mutex_);
  prune(now);
  // Bounded memory: drop the entry closest to expiry when full.
  if (codes_.size() >= capacity_) {
    auto oldest = codes_.begin();
    for (auto it = codes_.begin(); it != codes_.end(); ++it) {
      if (it->second.expiresAt < oldest->second.expiresAt) oldest = it;
    }
    codes_.erase(oldest);
  }
  codes_.emplace(code, std::move(grant));
  return code;
}

RedeemOutcome CodeStore::redeem(const std::string& code, const std::string& clientId,
                                const std::string& redirectUri, const std::string& verifier) {
  std::int64_t now = clock_();
  CodeGrant grant;
  {
    std::lock_guard lock(mutex_);
    auto it = codes_.find(code);
    if (it == codes_.end()) {
      return {std::nullopt, "invalid_grant", "The authorization code is unknown or was already used."};
    }
    grant = std::move(it->second);
    codes_.erase(it);
  }
  // Only issuing prunes, so an expired code can still be found here.
  if (grant.expiresAt <= now) {
    return {std::nullopt, "invalid_grant", "The authorization code has expired."};
  }
  if (grant.clientId != clientId) {
    return {std::nullopt, "invalid_grant", "The authorization code was issued to another client."};
  }
  if (grant.redirectUri != redirectUri) {
    return {std::nullopt, "invalid_grant", "The redirect_uri does not match the authorization request."};
  }
  // By now the code is already spent, so even a forgotten verifier costs the client a new sign-in.
  if (verifier.empty()) return {std::nullopt, "invalid_request", "Missing code_verifier."};
  if (!pkceMatches(verifier, grant.challenge)) {
    return {std::nullopt, "invalid_grant", "The code_verifier does not match the code_challenge."};
  }
  return {std::move(grant), {}, {}};
}

}  // namespace lc::auth
