/*
 * Checks which addresses check_endpoint accepts for the sign-in and what it takes out of them. One
 * table pairs URLs with the verdict, a second pins host, port and target of accepted ones, and the
 * last test pins the error texts. Every case is a plain call on a string, with no connection made
 * and no state shared between rows.
 */
#include "signin/endpoint_policy.hpp"

#include <gtest/gtest.h>

namespace mb::signin {
namespace {

TEST(EndpointPolicy, HttpsAnywhereHttpOnlyOnLoopback) {
  const struct {
    std::string url;
    bool accepted;
    bool loopback_http;
  } cases[] = {
      {"https://oauth2.googleapis.com/token", true, false},
      {"https://accounts.google.com/o/oauth2/v2/auth", true, false},
      {"https://127.0.0.1:9000/token", true, false},
      {"http://127.0.0.1:9000/token", true, true},
      {"http://127.8.9.10/token", true, true},
      {"http://localhost:9000/token", true, true},
      {"http://LOCALHOST/token", true, true},
      {"http://[::1]:9000/token", true, true},
      {"http://oauth2.googleapis.com/token", false, false},
      {"http://128.0.0.1/token", false, false},
      {"http://127.0.0.1.evil.example/token", false, false},
      {"http://localhost.evil.example/token", false, false},
      {"ftp://127.0.0.1/token", false, false},
      {"file:///etc/passwd", false, false},
      {"not a url", false, false},
      {"", false, false},
      // What two readers of a URL could take to mean two hosts is refused.
      {"http://127.0.0.1@evil.example/token", false, false},
      {"https://user:pw@accounts.example/token", false, false},
      {"http://evil.example\\@127.0.0.1/token", false, false},
      {"http://127.0.0.1\\.evil.example/token", false, false},
      {"http://127.0.0.1 .evil.example/token", false, false},
      {"http://127.0.0.1%2eevil.example/token", false, false},
      {"http://127.0.0.1\t/token", false, false},
      {"https://accounts.example/to ken", false, false},
      {"http://[::1/token", false, false},
      {"http://[::1]x/token", false, false},
      {"http://[127.0.0.1]/token", false, false},
      // Loopback is written the plain way only.
      {"http://0x7f.0.0.1/token", false, false},
      {"http://127.1/token", false, false},
      {"http://0127.0.0.1/token", false, false},
      {"http://127.0.0.256/token", false, false},
      {"http://127.0.0.1.1/token", false, false},
      {"http://localhost./token", false, false},
      // Ports.
      {"http://127.0.0.1:0/token", false, false},
      {"http://127.0.0.1:65536/token", false, false},
      {"http://127.0.0.1:/token", false, false},
      {"http://127.0.0.1:+80/token", false, false},
      {"http://127.0.0.1:9000:9001/token", false, false},
      {"https://accounts.example:443", true, false},
      {"HtTpS://accounts.example?x=1#top", true, false},
      {"https:accounts.example/token", false, false},
      {"https:///token", false, false},
      {"https://accounts.example/pfad/\xc3\xbc", true, false},
      {"https://b\xc3\xbc" "cher.example/", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto result = check_endpoint(c.url);
    EXPECT_EQ(result.ok(), c.accepted);
    // A refused URL has no parts to read, so the loopback_http column counts only in accepted
    // rows.
    if (result.ok()) {
      EXPECT_EQ(result.value().loopback_http, c.loopback_http);
    }
  }
}

TEST(EndpointPolicy, GivesThePartsTheRequestConnectsTo) {
  const struct {
    std::string url;
    std::string host;
    std::uint16_t port;
    std::string target;
  } cases[] = {
      {"https://oauth2.googleapis.com/token", "oauth2.googleapis.com", 443, "/token"},
      {"http://127.0.0.1:9000/token?a=b#frag", "127.0.0.1", 9000, "/token?a=b"},
      {"http://LocalHost/", "localhost", 80, "/"},
      {"https://Accounts.Example", "accounts.example", 443, "/"},
      {"https://accounts.example?x=1", "accounts.example", 443, "/?x=1"},
      {"http://[::1]:8123/o/oauth2/v2/auth", "[::1]", 8123, "/o/oauth2/v2/auth"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto result = check_endpoint(c.url);
    // Stops the test at the first refused row, before value() is read from a failed result.
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value().host, c.host);
    EXPECT_EQ(result.value().port, c.port);
    EXPECT_EQ(result.value().target, c.target);
  }
}

TEST(EndpointPolicy, SaysWhatIsWrong) {
  // A well-formed URL with a forbidden scheme and one that cannot be accepted as a URL get
  // different messages; both repeat the address.
  EXPECT_EQ(check_endpoint("http://oauth.example/token").error(),
            "The sign-in endpoint must use https (plain http only on loopback): http://oauth.example/token");
  EXPECT_EQ(check_endpoint("https://a@b.example/").error(), "The sign-in endpoint is not a valid URL: https://a@b.example/");
  // The 18 characters before the padding push the URL over the limit whatever the value of
  // kMaxEndpointUrlBytes.
  EXPECT_FALSE(check_endpoint("https://a.example/" + std::string(kMaxEndpointUrlBytes, 'x')).ok());
}

}  // namespace
}  // namespace mb::signin
