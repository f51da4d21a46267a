// Google-style OAuth 2.0 for installed apps and browser pages:
//   GET  /o/oauth2/v2/auth   validates the request and shows the account chooser
//   POST /o/oauth2/v2/auth   the chooser's answer: a code (or error=access_denied)
//                            sent to the redirect URI with the caller's state
//   POST /token              authorization code + PKCE (S256) → tokens
#pragma once

#include "auth/context.hpp"
#include "auth/form.hpp"
#include "http/message.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace lc::auth {

class OAuthHandler {
 public:
  explicit OAuthHandler(std::shared_ptr<AuthContext> context) : ctx_(std::move(context)) {}
  std::optional<http::Response> handle(const http::Request& request) const;

 private:
  // An authorization request that passed validation and waits for the
  // student's choice; the chooser's form carries only its id.
  struct Pending {
    std::string clientId;
    std::string redirectUri;
    std::string state;
    std::string challenge;
    std::string scope;
    std::string nonce;
    std::int64_t expiresAt = 0;
  };

  http::Response authorize(const http::Request& request) const;
  http::Response answer(const http::Request& request) const;
  http::Response token(const http::Request& request) const;
  http::Response chooser(const std::string& id, const Pending& pending, const std::string& error,
                         const std::string& name, const std::string& email) const;
  http::Response finish(const std::string& id, const Pending& pending, const std::string& sub) const;
  // Password mode: the account named by e-mail, if the password matches.
  http::Response choosePassworded(const std::string& id, const Pending& pending, const FormFields& form) const;

  struct Failures {
    int count = 0;
    std::int64_t lockedUntil = 0;
  };

  std::shared_ptr<AuthContext> ctx_;
  mutable std::mutex mutex_;
  mutable std::map<std::string, Pending> pending_;
  mutable std::map<std::string, Failures> failures_;  // wrong passwords per e-mail address
};

// Appends OAuth response parameters to a redirect URI.
std::string redirectWith(const std::string& redirectUri,
                         const std::vector<std::pair<std::string, std::string>>& params);

}  // namespace lc::auth
