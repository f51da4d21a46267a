// The two kinds of signed tokens this server issues, both RS256 with the
// server's key:
//  - Google-style ID tokens from the OAuth token endpoint (iss = the OAuth
//    issuer, aud = the OAuth client id, sub = the local Google account);
//  - Firebase ID tokens from the Auth endpoints (iss =
//    "https://securetoken.google.com/<project>", aud = the project id,
//    sub = user_id = the Firebase uid).
// The issuer and audience checks keep one kind from passing as the other.
#pragma once

#include "auth/account_store.hpp"
#include "auth/clock.hpp"
#include "auth/crypto.hpp"
#include "auth/result.hpp"
#include "security/access.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace lc::auth {

inline constexpr std::int64_t kIdTokenLifetime = 3600;

struct GoogleIdentity {
  std::string sub;
  std::string email;
  bool emailVerified = false;
  std::string name;
  std::string audience;  // the client id the token was issued to
};

std::string mintGoogleIdToken(const SigningKey& key, const std::string& issuer,
                              const std::string& clientId, const GoogleAccount& account,
                              const std::string& nonce, std::int64_t now);

Result<GoogleIdentity> verifyGoogleIdToken(const SigningKey& key, const std::string& issuer,
                                           const std::vector<std::string>& clientIds,
                                           std::string_view token, std::int64_t now);

std::string firebaseIssuer(const std::string& projectId);

std::string mintFirebaseIdToken(const SigningKey& key, const std::string& projectId,
                                const UserRecord& user, std::int64_t authTime, std::int64_t now);

// Verifies a Firebase ID token and returns the caller it names.
Result<security::Principal> verifyFirebaseIdToken(const SigningKey& key, const std::string& projectId,
                                                  std::string_view token, std::int64_t now);

// The TokenVerifier the Firestore side uses on every request. With an
// account store, a token whose user has been deleted is refused even
// before it expires.
class FirebaseTokenVerifier final : public security::TokenVerifier {
 public:
  FirebaseTokenVerifier(SigningKey key, std::string projectId, Clock clock,
                        std::shared_ptr<AccountStore> accounts = nullptr)
      : key_(std::move(key)),
        project_(std::move(projectId)),
        clock_(std::move(clock)),
        accounts_(std::move(accounts)) {}
  security::AuthResult verify(std::string_view authorization) const override;

 private:
  SigningKey key_;
  std::string project_;
  Clock clock_;
  std::shared_ptr<AccountStore> accounts_;
};

}  // namespace lc::auth
