/*
 * Checks how the sign-in address is built: percent_encode makes single values fit for a query,
 * authorization_url joins such values onto the endpoint, and the endpoint helpers supply the base
 * addresses. Whole strings are compared without any network access, so a changed parameter order
 * fails just as a wrong value does.
 */
#include "signin/authorization_url.hpp"

#include <gtest/gtest.h>

#include "signin/google_login.hpp"

namespace mb::signin {
namespace {

// Encoding goes byte by byte, so the two-byte character C3 A9 becomes two escapes, %C3%A9, with
// upper-case hex digits.
TEST(PercentEncode, KeepsOnlyUnreservedBytes) {
  const struct {
    std::string text;
    std::string encoded;
  } cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"openid email profile", "openid%20email%20profile"},
      {"http://127.0.0.1:5173", "http%3A%2F%2F127.0.0.1%3A5173"},
      {"a+b&c=d?e#f%", "a%2Bb%26c%3Dd%3Fe%23f%25"},
      {"123-abc.apps.googleusercontent.com", "123-abc.apps.googleusercontent.com"},
      {"\xC3\xA9", "%C3%A9"},
      {std::string("\0\xff", 2), "%00%FF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(percent_encode(c.text), c.encoded);
  }
}

TEST(AuthorizationUrl, ListsTheParametersInOrderWithTheirEncoding) {
  const std::string url = authorization_url(
      "https://accounts.example/o/oauth2/v2/auth",
      {"my client", "http://127.0.0.1:40123", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM", "abc_-XYZ"});
  EXPECT_EQ(url,
            "https://accounts.example/o/oauth2/v2/auth"
            "?client_id=my%20client"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A40123"
            "&response_type=code"
            "&scope=openid%20email%20profile"
            "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
            "&code_challenge_method=S256"
            "&state=abc_-XYZ"
            "&prompt=select_account");
}

TEST(Endpoints, LocalServerPathsAndCompiledDefaults) {
  // The base address ends in a slash here, and it must not be doubled: the result has /token, not
  // //token.
  const LoginEndpoints local = endpoints_at("http://127.0.0.1:8123/");
  EXPECT_EQ(local.authorize_url, "http://127.0.0.1:8123/o/oauth2/v2/auth");
  EXPECT_EQ(local.token_url, "http://127.0.0.1:8123/token");

  const LoginEndpoints compiled = default_endpoints();
  EXPECT_EQ(compiled.authorize_url, MB_OAUTH_AUTHORIZE_URL);
  EXPECT_EQ(compiled.token_url, MB_OAUTH_TOKEN_URL);
}

}  // namespace
}  // namespace mb::signin
