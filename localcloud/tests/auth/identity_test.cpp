// The Firebase Auth endpoints: sign-in with the Google credential, lookup,
// refresh, delete, and what survives a restart.
#include "auth/tokens.hpp"
#include "support.hpp"

#include <filesystem>

namespace lc::auth {
namespace {

using namespace lc::auth::testing;
using nlohmann::json;

json callJson(Harness& h, const std::string& path, const json& body, int expectStatus) {
  auto request = post(path, body.dump(), "application/json");
  request.query = "key=fake-api-key";
  auto r = h.call(request);
  EXPECT_EQ(r.status, expectStatus) << path << ": " << r.body;
  return json::parse(r.body);
}

json refresh(Harness& h, const std::string& refreshToken, int expectStatus) {
  auto request = post("/securetoken.googleapis.com/v1/token",
                      "grant_type=refresh_token&refresh_token=" + http::percent_encode(refreshToken));
  auto r = h.call(request);
  EXPECT_EQ(r.status, expectStatus) << r.body;
  return json::parse(r.body);
}

TEST(SignInWithIdp, CreatesTheAccountOnceAndReturnsWhatTheSdkReads) {
  Harness h;
  std::string google = h.googleIdToken("Ada", "ada@example.com");
  json first = h.signInWithIdp(google);
  EXPECT_EQ(first["kind"], "identitytoolkit#VerifyAssertionResponse");
  EXPECT_EQ(first["isNewUser"], true);
  EXPECT_EQ(first["providerId"], "google.com");
  EXPECT_EQ(first["email"], "ada@example.com");
  EXPECT_EQ(first["displayName"], "Ada");
  EXPECT_EQ(first["expiresIn"], "3600");
  EXPECT_EQ(first["oauthIdToken"], google);
  EXPECT_TRUE(first["refreshToken"].is_string());
  EXPECT_TRUE(json::parse(first["rawUserInfo"].get<std::string>()).is_object());
  std::string uid = first["localId"];
  EXPECT_EQ(uid.size(), 28u);

  auto principal = h.services.verifier->verify("Bearer " + first["idToken"].get<std::string>());
  ASSERT_TRUE(principal.ok()) << principal.error;
  EXPECT_EQ(principal.principal->uid, uid);

  // The claims the SDK reads from the Firebase ID token.
  std::string idToken = first["idToken"];
  auto payload = json::parse(*base64url_decode(idToken.substr(idToken.find('.') + 1, idToken.rfind('.') - idToken.find('.') - 1)));
  EXPECT_EQ(payload["iss"], "https://securetoken.google.com/demo-mossbright");
  EXPECT_EQ(payload["aud"], "demo-mossbright");
  EXPECT_EQ(payload["user_id"], uid);
  EXPECT_EQ(payload["firebase"]["sign_in_provider"], "google.com");
  EXPECT_EQ(payload["exp"].get<std::int64_t>() - payload["iat"].get<std::int64_t>(), 3600);

  // Signing in again with a new Google token finds the same account.
  std::string id = h.openChooser(h.authorizeQuery());
  auto page = h.call(get("/o/oauth2/v2/auth", h.authorizeQuery()));
  auto sub = json::parse(*base64url_decode(google.substr(google.find('.') + 1, google.rfind('.') - google.find('.') - 1)))["sub"];
  auto chosen = h.call(post("/o/oauth2/v2/auth", "request=" + id + "&action=choose&account=" + sub.get<std::string>()));
  auto again = h.exchange(*formValue(locationParams(chosen), "code"));
  json second = h.signInWithIdp(json::parse(again.body)["id_token"]);
  EXPECT_EQ(second["localId"], uid);
  EXPECT_EQ(second["isNewUser"], false);
}

TEST(SignInWithIdp, RefusesCredentialsThisServerDidNotIssue) {
  Harness h;
  GoogleAccount someone{"123", "x@example.com", "X", 0, {}};
  auto otherKey = SigningKey::generate().value();
  std::string unsignedClaims = json{{"sub", "123"}, {"email", "x@example.com"}}.dump();
  std::string forged = mintGoogleIdToken(otherKey, h.options.oauthIssuer, h.options.desktopClientId, someone, "", *h.now);
  std::string wrongAudience = mintGoogleIdToken(otherKey, h.options.oauthIssuer, "someone-else", someone, "", *h.now);
  for (const std::string& token : {unsignedClaims, forged, wrongAudience, std::string("a.b.c")}) {
    json r = h.signInWithIdp(token, 400);
    std::string message = r["error"]["message"];
    EXPECT_EQ(message.rfind("INVALID_IDP_RESPONSE", 0), 0u) << message;
  }
  // A Google token past its expiry is refused too.
  std::string google = h.googleIdToken();
  *h.now += 3600 + 61;
  EXPECT_EQ(h.signInWithIdp(google, 400)["error"]["message"].get<std::string>().find("expired") != std::string::npos, true);
  // An access token alone proves nothing offline.
  json body = {{"requestUri", "http://localhost"}, {"postBody", "access_token=abc&providerId=google.com"}};
  callJson(h, "/identitytoolkit.googleapis.com/v1/accounts:signInWithIdp", body, 400);
}

TEST(SignInWithIdp, ReadsTheIdTokenFromTheRequestUriToo) {
  Harness h;
  std::string google = h.googleIdToken();
  json body = {{"requestUri", "http://127.0.0.1:9000/__/auth/handler?providerId=google.com&id_token=" + http::percent_encode(google)},
               {"returnSecureToken", true}};
  json r = callJson(h, "/identitytoolkit.googleapis.com/v1/accounts:signInWithIdp", body, 200);
  EXPECT_TRUE(r["localId"].is_string());
}

TEST(Lookup, DescribesTheAccountWithTimesAsStrings) {
  Harness h;
  json signIn = h.signInWithIdp(h.googleIdToken("Ada", "ada@example.com"));
  json r = callJson(h, "/identitytoolkit.googleapis.com/v1/accounts:lookup", {{"idToken", signIn["idToken"]}}, 200);
  ASSERT_EQ(r["users"].size(), 1u);
  json user = r["users"][0];
  EXPECT_EQ(user["localId"], signIn["localId"]);
  EXPECT_EQ(user["displayName"], "Ada");
  EXPECT_TRUE(user["createdAt"].is_string());
  EXPECT_TRUE(user["lastLoginAt"].is_string());
  EXPECT_EQ(user["createdAt"], std::to_string(*h.now * 1000));
  EXPECT_EQ(user["providerUserInfo"][0]["providerId"], "google.com");

  json bad = callJson(h, "/identitytoolkit.googleapis.com/v1/accounts:lookup", {{"idToken", "x.y.z"}}, 400);
  EXPECT_EQ(bad["error"]["message"].get<std::string>().rfind("INVALID_ID_TOKEN", 0), 0u);
  EXPECT_EQ(bad["error"]["code"], 400);
}

TEST(Refresh, IssuesAFreshTokenForTheSameAccount) {
  Harness h;
  json signIn = h.signInWithIdp(h.googleIdToken());
  *h.now += 3000;
  json r = refresh(h, signIn["refreshToken"], 200);
  EXPECT_EQ(r["expires_in"], "3600");
  EXPECT_EQ(r["refresh_token"], signIn["refreshToken"]);
  EXPECT_EQ(r["user_id"], signIn["localId"]);
  EXPECT_EQ(r["access_token"], r["id_token"]);
  *h.now += 1000;  // the first token has expired; the refreshed one has not
  EXPECT_FALSE(h.services.verifier->verify("Bearer " + signIn["idToken"].get<std::string>()).ok());
  EXPECT_TRUE(h.services.verifier->verify("Bearer " + r["access_token"].get<std::string>()).ok());

  EXPECT_EQ(refresh(h, "made-up", 400)["error"]["message"], "INVALID_REFRESH_TOKEN");
  auto wrongGrant = h.call(post("/securetoken.googleapis.com/v1/token", "grant_type=password&refresh_token=x"));
  EXPECT_EQ(wrongGrant.status, 400);
  EXPECT_EQ(json::parse(wrongGrant.body)["error"]["message"], "INVALID_GRANT_TYPE");
}

TEST(DeleteAccount, RemovesTheAccountAndItsRefreshTokens) {
  Harness h;
  json signIn = h.signInWithIdp(h.googleIdToken());
  callJson(h, "/identitytoolkit.googleapis.com/v1/accounts:delete", {{"idToken", signIn["idToken"]}}, 200);
  json lookup = callJson(h, "/identitytoolkit.googleapis.com/v1/accounts:lookup", {{"idToken", signIn["idToken"]}}, 400);
  EXPECT_EQ(lookup["error"]["message"], "USER_NOT_FOUND");
  EXPECT_EQ(refresh(h, signIn["refreshToken"], 400)["error"]["message"], "INVALID_REFRESH_TOKEN");
}

TEST(Persistence, AccountsKeysAndRefreshTokensSurviveARestart) {
  auto dir = std::filesystem::temp_directory_path() / ("lc-auth-" + random_token(6));
  std::filesystem::create_directories(dir);
  json signIn;
  std::string localId;
  {
    Harness h(dir.string());
    signIn = h.signInWithIdp(h.googleIdToken("Ada", "ada@example.com"));
    localId = signIn["localId"];
  }
  {
    Harness h(dir.string());
    // The old ID token still verifies (same key), lookup still finds the account.
    EXPECT_TRUE(h.services.verifier->verify("Bearer " + signIn["idToken"].get<std::string>()).ok());
    json r = callJson(h, "/identitytoolkit.googleapis.com/v1/accounts:lookup", {{"idToken", signIn["idToken"]}}, 200);
    EXPECT_EQ(r["users"][0]["localId"], localId);
    EXPECT_EQ(refresh(h, signIn["refreshToken"], 200)["user_id"], localId);
    // The local Google account is still offered by the chooser.
    auto page = h.call(get("/o/oauth2/v2/auth", h.authorizeQuery()));
    EXPECT_NE(page.body.find("ada@example.com"), std::string::npos);
  }
  std::filesystem::remove_all(dir);
}

TEST(Routing, OtherPathsAreLeftToOtherHandlers) {
  Harness h;
  for (const char* path : {"/", "/index.html", "/v1/projects/p/databases/(default)/documents:commit",
                           "/google.firestore.v1.Firestore/Listen/channel", "/o/oauth2/v2/authx", "/tokens"}) {
    EXPECT_FALSE(h.services.handle(post(path, "{}"))) << path;
  }
  // An escaped colon is the same endpoint.
  auto r = h.call(post("/identitytoolkit.googleapis.com/v1/accounts%3Alookup", "{}", "application/json"));
  EXPECT_EQ(json::parse(r.body)["error"]["message"], "INVALID_ID_TOKEN");
}

}  // namespace
}  // namespace lc::auth
