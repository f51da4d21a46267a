// What the sign-in handlers share: configuration, the signing key, the clock
// and the stores.
#pragma once

#include "auth/account_store.hpp"
#include "auth/clock.hpp"
#include "auth/code_store.hpp"
#include "auth/crypto.hpp"
#include "auth/oauth_clients.hpp"

#include <memory>
#include <string>

namespace lc::auth {

struct AuthContext {
  AuthContext(std::string project, std::string issuer, SigningKey signingKey, Clock c,
              ClientRegistry registry, std::shared_ptr<AccountStore> store)
      : projectId(std::move(project)),
        oauthIssuer(std::move(issuer)),
        key(std::move(signingKey)),
        clock(std::move(c)),
        clients(std::move(registry)),
        accounts(std::move(store)),
        codes(clock) {}

  std::string projectId;
  std::string oauthIssuer;
  SigningKey key;
  Clock clock;
  ClientRegistry clients;
  std::shared_ptr<AccountStore> accounts;
  CodeStore codes;
  // Accounts carry passwords and the chooser lists none of them.
  bool accountPasswords = false;
};

}  // namespace lc::auth
