/*
 * Builds the claims of Google-style and Firebase ID tokens, has them signed, and turns incoming
 * tokens back into identities. Each verify function checks the signature first, then the issuer,
 * audience and time through checkJwtClaims, and only then copies claims out. FirebaseTokenVerifier
 * sits on top: it takes a raw Authorization value, strips the scheme, verifies the token and, when
 * it has an account store, confirms that the user still exists.
 */
#include "auth/tokens.hpp"

#include "auth/jwt.hpp"

#include <cctype>
#include <cstdio>

namespace lc::auth {

namespace {

// A missing claim and one of another JSON type both come back as an empty string, so callers
// cannot tell the two apart and no exception is thrown.
std::string stringClaim(const nlohmann::json& claims, const char* name) {
  auto it = claims.find(name);
  return it != claims.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string mintGoogleIdToken(const SigningKey& key, const std::string& issuer,
                              const std::string& clientId, const GoogleAccount& account,
                              const std::string& nonce, std::int64_t now) {
  // The client id goes into both azp and aud. Times are in seconds: issued at 1000, the token
  // expires at 4600.
  nlohmann::json claims = {
      {"iss", issuer},          {"azp", clientId},          {"aud", clientId},
      {"sub", account.sub},     {"email", account.email},   {"email_verified", true},
      {"name", account.name},   {"iat", now},               {"exp", now + kIdTokenLifetime},
  };
  // The claim is left out, not sent empty, when the caller has no nonce.
  if (!nonce.empty()) claims["nonce"] = nonce;
  return signJwt(key, claims);
}

Result<GoogleIdentity> verifyGoogleIdToken(const SigningKey& key, const std::string& issuer,
                                           const std::vector<std::string>& clientIds,
                                           std::string_view token, std::int64_t now) {
  auto claims = verifyJwt(key, token);
  if (!claims) return fail(claims.error());
  if (auto fits = checkJwtClaims(*claims, {issuer, clientIds, now, 60}); !fits) return fail(fits.error());
  GoogleIdentity id;
  id.sub = stringClaim(*claims, "sub");
  id.email = stringClaim(*claims, "email");
  id.name = stringClaim(*claims, "name");
  id.audience = stringClaim(*claims, "aud");
  auto verified = claims->find("email_verified");
  // Must be a real JSON true: a missing claim, or the string "true", counts as unverified.
  id.emailVerified = verified != claims->end() && verified->is_boolean() && verified->get<bool>();
  return id;
}

std::string firebaseIssuer(const std::string& projectId) {
  return "https://securetoken.google.com/" + projectId;
}

std::string mintFirebaseIdToken(const SigningKey& key, const std::string& projectId,
                                const UserRecord& user, std::int64_t authTime, std::int64_t now) {
  // The inner braces make a one-element JSON array, so the result reads {"google.com": [sub]}; the
  // email entry below has the same shape.
  nlohmann::json identities = {{"google.com", {user.googleSub}}};
  if (!user.email.empty()) identities["email"] = {user.email};
  nlohmann::json claims = {
      {"iss", firebaseIssuer(projectId)},
      {"aud", projectId},
      {"auth_time", authTime},
      {"user_id", user.localId},
      {"sub", user.localId},
      {"iat", now},
      {"exp", now + kIdTokenLifetime},
      {"email", user.email},
      {"email_verified", true},
      {"name", user.displayName},
      {"firebase", {{"identities", identities}, {"sign_in_provider", "google.com"}}},
  };
  return signJwt(key, claims);
}

Result<security::Principal> verifyFirebaseIdToken(const SigningKey& key, const std::string& projectId,
                                                  std::string_view token, std::int64_t now) {
  auto claims = verifyJwt(key, token);
  if (!claims) return fail(claims.error());
  if (auto fits = checkJwtClaims(*claims, {firebaseIssuer(projectId), {projectId}, now, 60}); !fits)
    return fail(fits.error());
  security::Principal who;
  who.uid = stringClaim(*claims, "sub");
  // Minting writes localId to both claims, so a difference means the token was not built by
  // mintFirebaseIdToken.
  if (stringClaim(*claims, "user_id") != who.uid) return fail("token user_id does not match its subject");
  who.email = stringClaim(*claims, "email");
  who.name = stringClaim(*claims, "name");
  return who;
}

security::AuthResult FirebaseTokenVerifier::verify(std::string_view authorization) const {
  security::AuthResult result;
  // No header is not an error here: the result goes back with neither error nor principal
  // assigned.
  if (authorization.empty()) return result;
  constexpr std::string_view kBearer = "bearer ";
  // Strictly longer than the prefix, so "Bearer " with nothing after it is refused and the loop
  // cannot read past the end.
  bool bearer = authorization.size() > kBearer.size();
  for (std::size_t i = 0; bearer && i < kBearer.size(); ++i) {
    // kBearer is lower case because each input character is lowered first; the cast keeps tolower
    // defined for bytes above 127.
    bearer = std::tolower(static_cast<unsigned char>(authorization[i])) == kBearer[i];
  }
  if (!bearer) {
    result.error = "Authorization header is not a Bearer token";
    return result;
  }
  std::string_view token = authorization.substr(kBearer.size());
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  while (!token.empty() && (token.back() == ' ' || token.back() == '\r')) token.remove_suffix(1);
  auto who = verifyFirebaseIdToken(key_, project_, token, clock_());
  if (!who) {
    result.error = "Invalid ID token: " + who.error();
    return result;
  }
  // Runs after verification, so the uid looked up comes from a signed token. A failed lookup
  // refuses the request too; its details go to stderr and the caller gets a general message.
  if (accounts_) {
    auto user = accounts_->user(who->uid);
    if (!user) {
      std::fprintf(stderr, "localcloud: account lookup failed: %s\n", user.error().c_str());
      result.error = "The account could not be checked.";
      return result;
    }
    if (!user.value()) {
      result.error = "Invalid ID token: the account no longer exists";
      return result;
    }
  }
  result.principal = std::move(who).value();
  return result;
}

}  // namespace lc::auth
