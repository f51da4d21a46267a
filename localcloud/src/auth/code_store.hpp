// Authorization codes of the OAuth flow: each is bound to the client, the
// redirect URI and the PKCE challenge it was issued for, works once, and
// expires after `lifetime` seconds. Kept in memory: a restart only forces a
// sign-in that was half-way through to start again.
#pragma once

#include "auth/clock.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace lc::auth {

struct CodeGrant {
  std::string clientId;
  std::string redirectUri;
  std::string challenge;  // S256 code challenge
  std::string googleSub;  // the local Google account that consented
  std::string scope;
  std::string nonce;  // OpenID nonce of the request, echoed in the ID token
  std::int64_t expiresAt = 0;
};

struct RedeemOutcome {
  std::optional<CodeGrant> grant;  // set on success
  std::string error;               // OAuth error code, e.g. "invalid_grant"
  std::string description;         // human-readable reason
};

class CodeStore {
 public:
  explicit CodeStore(Clock clock, std::int64_t lifetime = 300, std::size_t capacity = 10000)
      : clock_(std::move(clock)), lifetime_(lifetime), capacity_(capacity) {}

  // Stores the grant (its expiry is set here) and returns the new code.
  std::string issue(CodeGrant grant);

  // Redeems a code. The code is spent by the first attempt whatever its
  // outcome, so a wrong verifier cannot be retried against it.
  RedeemOutcome redeem(const std::string& code, const std::string& clientId,
                       const std::string& redirectUri, const std::string& verifier);

 private:
  void prune(std::int64_t now);
  Clock clock_;
  std::int64_t lifetime_;
  std::size_t capacity_;
  std::mutex mutex_;
  std::map<std::string, CodeGrant> codes_;
};

}  // namespace lc::auth
