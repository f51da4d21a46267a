// base64url, PKCE, the signing key on disk and RS256 JWTs.
#include "common/base64.hpp"
#include "auth/crypto.hpp"
#include "auth/jwt.hpp"
#include "auth/pkce.hpp"
#include "auth/tokens.hpp"
#include "../result_check.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace lc::auth {
namespace {

const SigningKey& sharedKey() {
  static SigningKey key = SigningKey::generate().value();
  return key;
}
const SigningKey& otherKey() {
  static SigningKey key = SigningKey::generate().value();
  return key;
}

TEST(Base64url, EncodesAndDecodesWithoutPadding) {
  struct Case {
    std::string bytes, text;
  } cases[] = {{"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"},
               {std::string("\xfb\xff\xbf", 3), "-_-_"}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64url_encode(c.bytes), c.text);
    EXPECT_EQ(base64url_decode(c.text), c.bytes);
  }
  EXPECT_EQ(base64url_decode("Zm8="), "fo");  // padding tolerated
  EXPECT_EQ(base64url_decode("Zh"), std::nullopt);   // "f" is only ever "Zg"
  EXPECT_EQ(base64url_decode("Zm9"), std::nullopt);  // "fo" is only ever "Zm8"
  EXPECT_FALSE(base64url_decode("Zm9v+"));     // not the url alphabet
  EXPECT_FALSE(base64url_decode("Z"));         // impossible length
}

TEST(Pkce, MatchesTheRfc7636AppendixBExample) {
  EXPECT_EQ(pkceChallengeS256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  EXPECT_TRUE(pkceMatches("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk",
                          "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
  EXPECT_FALSE(pkceMatches("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXK",
                           "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(Pkce, RefusesVerifiersOutsideTheAllowedForm) {
  EXPECT_FALSE(pkceVerifierWellFormed(std::string(42, 'a')));
  EXPECT_TRUE(pkceVerifierWellFormed(std::string(43, 'a')));
  EXPECT_TRUE(pkceVerifierWellFormed(std::string(128, '~')));
  EXPECT_FALSE(pkceVerifierWellFormed(std::string(129, 'a')));
  EXPECT_FALSE(pkceVerifierWellFormed(std::string(42, 'a') + "+"));
  // A "plain" challenge (the verifier itself) is not an S256 challenge.
  EXPECT_FALSE(pkceMatches(std::string(43, 'a'), std::string(43, 'a')));
}

TEST(SigningKey, IsCreatedPrivateAndReloadedUnchanged) {
  auto dir = std::filesystem::temp_directory_path() / ("lc-key-" + random_token(6));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "key.pem").string();
  auto first = SigningKey::loadOrCreate(path);
  ASSERT_TRUE(first) << first.error();
  // Made and written on first use, not at start.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(first->verify("data", "signature"));
  EXPECT_FALSE(std::filesystem::exists(path));
  const std::string kid = first->keyId();
  EXPECT_FALSE(kid.empty());
  EXPECT_TRUE(std::filesystem::exists(path));
#ifndef _WIN32  // mode 0600; on Windows an owner-only ACL, which these bits do not show
  using std::filesystem::perms;
  EXPECT_EQ(std::filesystem::status(path).permissions() & perms::all, perms::owner_read | perms::owner_write);
#endif
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  auto second = SigningKey::loadOrCreate(path);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->keyId(), kid);
  std::string token = signJwt(first.value(), {{"sub", "x"}});
  EXPECT_TRUE(verifyJwt(second.value(), token));

  std::ofstream(path, std::ios::trunc) << "-----BEGIN PRIVATE KEY-----\ngarbage\n";
  auto broken = SigningKey::loadOrCreate(path);
  EXPECT_FALSE(broken);
  EXPECT_NE(broken.error().find("key.pem"), std::string::npos) << broken.error();
  std::filesystem::remove_all(dir);
}

TEST(SigningKey, CopiesShareOneKeyMadeOnceAcrossThreads) {
  const SigningKey key = SigningKey::generate().value();
  std::vector<std::string> kids(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < kids.size(); ++i) {
    threads.emplace_back([copy = key, &kids, i] { kids[i] = copy.keyId(); });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(kids[0].empty());
  for (const auto& kid : kids) EXPECT_EQ(kid, kids[0]);
  EXPECT_TRUE(verifyJwt(key, signJwt(key, {{"sub", "x"}})));
}

std::string part(const nlohmann::json& j) { return base64url_encode(j.dump()); }

TEST(Jwt, RoundTripsClaims) {
  nlohmann::json claims = {{"sub", "u1"}, {"n", 5}};
  auto verified = verifyJwt(sharedKey(), signJwt(sharedKey(), claims));
  ASSERT_TRUE(verified) << verified.error();
  EXPECT_EQ(verified.value(), claims);
}

TEST(Jwt, RefusesForgedTamperedAndUnsignedTokens) {
  std::string good = signJwt(sharedKey(), {{"sub", "u1"}, {"admin", false}});
  auto dot1 = good.find('.'), dot2 = good.rfind('.');
  std::string header = good.substr(0, dot1), signature = good.substr(dot2 + 1);
  std::string tampered = header + "." + part({{"sub", "u1"}, {"admin", true}}) + "." + signature;
  struct Case {
    const char* what;
    std::string token;
    const char* error;
  } cases[] = {
      {"signed by another key", signJwt(otherKey(), {{"sub", "u1"}}), "signature is invalid"},
      {"payload changed", tampered, "signature is invalid"},
      {"alg none", part({{"alg", "none"}, {"typ", "JWT"}}) + "." + part({{"sub", "u1"}}) + ".",
       "algorithm none is not accepted"},
      {"alg none with a signature", part({{"alg", "none"}}) + "." + part({{"sub", "u1"}}) + "." + signature,
       "algorithm none is not accepted"},
      {"HS256", part({{"alg", "HS256"}}) + "." + part({{"sub", "u1"}}) + "." + signature,
       "algorithm HS256 is not accepted"},
      {"no alg", part({{"typ", "JWT"}}) + "." + part({{"sub", "u1"}}) + "." + signature, "no algorithm"},
      {"RS256 without signature", good.substr(0, dot2 + 1), "not signed"},
      {"two parts", good.substr(0, dot2), "three dot-separated parts"},
      {"four parts", good + ".x", "three dot-separated parts"},
      {"header not JSON", base64url_encode("nope") + "." + part({}) + "." + signature, "header is not a JSON object"},
      {"empty", "", "empty"},
      {"huge", std::string(kMaxJwtLength + 1, 'a'), "too long"},
  };
  for (const auto& c : cases) {
    auto r = verifyJwt(sharedKey(), c.token);
    EXPECT_FALSE(r) << c.what;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << c.what << ": " << r.error();
  }
}

TEST(Jwt, ChecksIssuerAudienceAndTimes) {
  const std::int64_t now = 1'800'000'000;
  nlohmann::json base = {{"iss", "I"}, {"aud", "A"}, {"sub", "s"}, {"iat", now}, {"exp", now + 3600}};
  ClaimExpectations expect{"I", {"A", "B"}, now, 60};
  EXPECT_TRUE(lc::test::succeeded(checkJwtClaims(base, expect)));
  struct Case {
    const char* field;
    nlohmann::json value;
    const char* error;
  } cases[] = {
      {"iss", "other", "issuer"},          {"aud", "C", "audience"},
      {"exp", now - 61, "expired"},        {"iat", now + 3600, "future"},
      {"exp", "soon", "no expiry"},        {"sub", "", "no subject"},
  };
  for (const auto& c : cases) {
    auto claims = base;
    claims[c.field] = c.value;
    const auto checked = checkJwtClaims(claims, expect);
    EXPECT_FALSE(checked.ok()) << c.field;
    EXPECT_NE(checked.error().find(c.error), std::string::npos) << c.field << ": " << checked.error();
  }
  auto noExp = base;
  noExp.erase("exp");
  const auto checked = checkJwtClaims(noExp, expect);
  EXPECT_FALSE(checked.ok());
  EXPECT_EQ(checked.error(), "token has no expiry");
}

TEST(FirebaseTokenVerifier, NamesTheCallerOfAValidTokenAndRefusesOthers) {
  std::int64_t now = 1'800'000'000;
  FirebaseTokenVerifier verifier(sharedKey(), "demo-p", [&] { return now; });
  UserRecord user{"uid1", "g1", "a@x.org", "Ada", 0, 0};
  std::string token = mintFirebaseIdToken(sharedKey(), "demo-p", user, now, now);

  auto ok = verifier.verify("Bearer " + token);
  ASSERT_TRUE(ok.ok()) << ok.error;
  ASSERT_TRUE(ok.principal);
  EXPECT_EQ(ok.principal->uid, "uid1");
  EXPECT_EQ(ok.principal->email, "a@x.org");

  auto anonymous = verifier.verify("");
  EXPECT_TRUE(anonymous.ok());
  EXPECT_FALSE(anonymous.principal);

  EXPECT_FALSE(verifier.verify("Basic abc").ok());
  EXPECT_FALSE(verifier.verify("Bearer " + mintFirebaseIdToken(sharedKey(), "other-project", user, now, now)).ok());
  EXPECT_FALSE(verifier.verify("Bearer " + mintFirebaseIdToken(otherKey(), "demo-p", user, now, now)).ok());
  // A Google-style ID token from the OAuth endpoint is not a Firebase token.
  GoogleAccount google{"g1", "a@x.org", "Ada", 0, {}};
  auto wrongKind = verifier.verify("Bearer " + mintGoogleIdToken(sharedKey(), "iss", "demo-p", google, "", now));
  EXPECT_FALSE(wrongKind.ok());
  EXPECT_NE(wrongKind.error.find("issuer"), std::string::npos) << wrongKind.error;

  now += kIdTokenLifetime + 61;
  auto expired = verifier.verify("Bearer " + token);
  EXPECT_FALSE(expired.ok());
  EXPECT_NE(expired.error.find("expired"), std::string::npos) << expired.error;
}

}  // namespace
}  // namespace lc::auth
