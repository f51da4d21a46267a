// The OAuth authorization and token endpoints, as the host and a browser use them.
#include "auth/code_store.hpp"
#include "auth/oauth_clients.hpp"
#include "support.hpp"

namespace lc::auth {
namespace {

using namespace lc::auth::testing;
using nlohmann::json;

TEST(RedirectRules, DesktopClientsReturnOnlyToLoopback) {
  OAuthClient desktop{"d", "s", ClientKind::Desktop, {}, {}};
  struct Case {
    const char* uri;
    bool allowed;
  } cases[] = {
      {"http://127.0.0.1:8765", true},
      {"http://localhost:8765", true},
      {"http://[::1]:8765", true},
      {"http://127.0.0.1:8765/callback", true},
      {"http://127.0.0.1", false},                 // no port
      {"http://127.0.0.1:0", false},
      {"http://127.0.0.1:65536", false},
      {"http://127.0.0.1:08765", false},
      {"https://127.0.0.1:8765", false},
      {"http://127.0.0.1:8765@evil.example", false},
      {"http://127.0.0.1.evil.example:8765", false},
      {"http://localhost.evil.example:8765", false},
      {"http://192.168.1.5:8765", false},
      {"http://127.0.0.1:8765?x=1", false},
      {"http://127.0.0.1:8765#frag", false},
      {"http://127.0.0.1:8765/a b", false},
      {"mossbright://app/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(redirectAllowed(desktop, c.uri), c.allowed) << c.uri;
}

TEST(RedirectRules, BrowserClientsReturnOnlyToTheirRegisteredPage) {
  OAuthClient browser{"b", "", ClientKind::Browser, {"http://127.0.0.1:9000", "mossbright://app"}, "/auth-bridge/"};
  struct Case {
    const char* uri;
    bool allowed;
  } cases[] = {
      {"http://127.0.0.1:9000/auth-bridge/", true},
      {"http://127.0.0.1:9000", false},  // only the registered page, exactly
      {"http://127.0.0.1:9000/auth-bridge/x", false},
      {"http://127.0.0.1:9000/other/", false},
      {"mossbright://app/auth-bridge/", true},
      {"mossbright://app/", false},
      {"http://127.0.0.1:9001/", false},
      {"http://127.0.0.1:9000.evil.example/", false},
      {"http://user@127.0.0.1:9000/", false},
      {"http://127.0.0.1:8765", false},  // loopback is not enough for a browser client
      {"https://127.0.0.1:9000/", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(redirectAllowed(browser, c.uri), c.allowed) << c.uri;
}

TEST(CodeStore, CodesWorkOnceAndExpire) {
  std::int64_t now = 1000;
  CodeStore store([&] { return now; }, 300);
  CodeGrant grant{"client", kRedirect, kChallenge, "sub", "openid", "", 0};

  std::string code = store.issue(grant);
  auto first = store.redeem(code, "client", kRedirect, kVerifier);
  ASSERT_TRUE(first.grant) << first.description;
  EXPECT_EQ(first.grant->googleSub, "sub");
  auto again = store.redeem(code, "client", kRedirect, kVerifier);
  EXPECT_FALSE(again.grant);
  EXPECT_EQ(again.error, "invalid_grant");

  std::string late = store.issue(grant);
  now += 300;
  auto expired = store.redeem(late, "client", kRedirect, kVerifier);
  EXPECT_EQ(expired.error, "invalid_grant");
  EXPECT_NE(expired.description.find("expired"), std::string::npos);
}

TEST(CodeStore, CodesAreBoundToClientRedirectAndChallenge) {
  std::int64_t now = 1000;
  CodeStore store([&] { return now; });
  CodeGrant grant{"client", kRedirect, kChallenge, "sub", "openid", "", 0};
  struct Case {
    const char* client;
    const char* redirect;
    std::string verifier;
    const char* error;
  } cases[] = {
      {"other", kRedirect, kVerifier, "invalid_grant"},
      {"client", "http://127.0.0.1:45679", kVerifier, "invalid_grant"},
      {"client", kRedirect, std::string(kVerifier).substr(1) + "A", "invalid_grant"},
      {"client", kRedirect, "", "invalid_request"},
  };
  for (const auto& c : cases) {
    std::string code = store.issue(grant);
    auto outcome = store.redeem(code, c.client, c.redirect, c.verifier);
    EXPECT_FALSE(outcome.grant);
    EXPECT_EQ(outcome.error, c.error) << c.client << " " << c.redirect;
    // A failed attempt spends the code: not even the right verifier works now.
    EXPECT_FALSE(store.redeem(code, "client", kRedirect, kVerifier).grant);
  }
}

TEST(OAuthFlow, ChooserCodeAndTokenExchange) {
  Harness h;
  auto redirect = h.consentAsNew("Ada <Lovelace>", "ada@example.com", h.authorizeQuery(kRedirect, "s/t+a=te"));
  ASSERT_EQ(redirect.status, 302);
  std::string location = headerOf(redirect, "Location");
  EXPECT_EQ(location.rfind(std::string(kRedirect) + "?code=", 0), 0u) << location;
  auto params = locationParams(redirect);
  EXPECT_EQ(formValue(params, "state"), "s/t+a=te");
  auto code = formValue(params, "code");
  ASSERT_TRUE(code);

  auto tokens = h.exchange(*code);
  ASSERT_EQ(tokens.status, 200) << tokens.body;
  auto body = json::parse(tokens.body);
  EXPECT_EQ(body["token_type"], "Bearer");
  EXPECT_EQ(body["expires_in"], 3600);
  EXPECT_EQ(body["scope"], "openid email profile");
  EXPECT_TRUE(body["access_token"].is_string());
  auto claims = verifyJwt(SigningKey::generate().value(), body["id_token"].get<std::string>());
  EXPECT_FALSE(claims);  // signed with the server's key, not any key

  // The second visit lists the account, and choosing it signs in as the same sub.
  std::string id = h.openChooser(h.authorizeQuery());
  auto page = h.call(get("/o/oauth2/v2/auth", h.authorizeQuery()));
  EXPECT_NE(page.body.find("Ada &lt;Lovelace&gt;"), std::string::npos);  // escaped, never raw
  EXPECT_EQ(page.body.find("Ada <Lovelace>"), std::string::npos);
  EXPECT_EQ(headerOf(page, "X-Frame-Options"), "DENY");

  // The code cannot be used twice.
  auto reused = h.exchange(*code);
  EXPECT_EQ(reused.status, 400);
  EXPECT_EQ(json::parse(reused.body)["error"], "invalid_grant");
}

TEST(OAuthFlow, CancelSendsAccessDeniedWithTheState) {
  Harness h;
  std::string id = h.openChooser(h.authorizeQuery(kRedirect, "abc"));
  auto r = h.call(post("/o/oauth2/v2/auth", "request=" + id + "&action=cancel"));
  ASSERT_EQ(r.status, 302);
  auto params = locationParams(r);
  EXPECT_EQ(formValue(params, "error"), "access_denied");
  EXPECT_EQ(formValue(params, "state"), "abc");
  EXPECT_FALSE(formValue(params, "code"));
  // The request is answered: a second answer is refused.
  auto again = h.call(post("/o/oauth2/v2/auth", "request=" + id + "&action=cancel"));
  EXPECT_EQ(again.status, 400);
}

TEST(OAuthFlow, BadRequestsNeverRedirectToAnUncheckedUri) {
  Harness h;
  auto unknownClient = h.call(get("/o/oauth2/v2/auth", h.authorizeQuery(kRedirect, "s", "nobody")));
  EXPECT_EQ(unknownClient.status, 400);
  EXPECT_EQ(headerOf(unknownClient, "Location"), "");
  auto foreign = h.call(get("/o/oauth2/v2/auth", h.authorizeQuery("http://evil.example:80", "s")));
  EXPECT_EQ(foreign.status, 400);
  EXPECT_EQ(headerOf(foreign, "Location"), "");
  EXPECT_NE(foreign.body.find("redirect_uri_mismatch"), std::string::npos);
}

TEST(OAuthFlow, RequestsWithoutS256PkceGoBackWithInvalidRequest) {
  Harness h;
  std::string base = "client_id=" + http::percent_encode(h.options.desktopClientId) + "&redirect_uri=" +
                     http::percent_encode(kRedirect) + "&response_type=code&state=s";
  struct Case {
    std::string extra;
    const char* error;
  } cases[] = {
      {"", "invalid_request"},
      {std::string("&code_challenge=") + kChallenge + "&code_challenge_method=plain", "invalid_request"},
      {"&code_challenge=short&code_challenge_method=S256", "invalid_request"},
  };
  for (const auto& c : cases) {
    auto r = h.call(get("/o/oauth2/v2/auth", base + c.extra));
    ASSERT_EQ(r.status, 302) << c.extra;
    EXPECT_EQ(formValue(locationParams(r), "error"), c.error);
    EXPECT_EQ(formValue(locationParams(r), "state"), "s");
  }
}

TEST(OAuthFlow, TokenEndpointErrors) {
  Harness h;
  auto code = [&] {
    return *formValue(locationParams(h.consentAsNew("Bo", "bo" + random_token(4) + "@example.com", h.authorizeQuery())), "code");
  };
  const std::string& id = h.options.desktopClientId;
  const std::string& secret = h.options.desktopClientSecret;
  std::string good = "&redirect_uri=" + http::percent_encode(kRedirect) + "&code_verifier=" + kVerifier;
  struct Case {
    const char* what;
    std::string body;
    int status;
    const char* error;
  } cases[] = {
      {"wrong secret", "grant_type=authorization_code&client_id=" + http::percent_encode(id) + "&client_secret=nope&code=" + code() + good, 401, "invalid_client"},
      {"unknown client", "grant_type=authorization_code&client_id=x&client_secret=" + secret + "&code=" + code() + good, 401, "invalid_client"},
      {"refresh grant", "grant_type=refresh_token&client_id=" + http::percent_encode(id) + "&client_secret=" + secret, 400, "unsupported_grant_type"},
      {"no grant", "client_id=" + http::percent_encode(id), 400, "invalid_request"},
      {"no code", "grant_type=authorization_code&client_id=" + http::percent_encode(id) + "&client_secret=" + secret + good, 400, "invalid_request"},
      {"wrong verifier", "grant_type=authorization_code&client_id=" + http::percent_encode(id) + "&client_secret=" + secret + "&code=" + code() +
           "&redirect_uri=" + http::percent_encode(kRedirect) + "&code_verifier=" + std::string(43, 'x'), 400, "invalid_grant"},
      {"other redirect", "grant_type=authorization_code&client_id=" + http::percent_encode(id) + "&client_secret=" + secret + "&code=" + code() +
           "&redirect_uri=" + http::percent_encode("http://127.0.0.1:1") + "&code_verifier=" + kVerifier, 400, "invalid_grant"},
      {"made-up code", "grant_type=authorization_code&client_id=" + http::percent_encode(id) + "&client_secret=" + secret + "&code=abc" + good, 400, "invalid_grant"},
  };
  for (const auto& c : cases) {
    auto r = h.call(post("/token", c.body));
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    auto body = json::parse(r.body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << c.what;
    EXPECT_EQ(body["error"], c.error) << c.what;
    EXPECT_TRUE(body["error_description"].is_string()) << c.what;
  }
}

TEST(OAuthFlow, ExpiredCodesAndRequestsAreRefused) {
  Harness h;
  auto redirect = h.consentAsNew("Cy", "cy@example.com", h.authorizeQuery());
  auto code = *formValue(locationParams(redirect), "code");
  std::string id = h.openChooser(h.authorizeQuery());
  *h.now += 601;
  auto late = h.exchange(code);
  EXPECT_EQ(late.status, 400);
  EXPECT_NE(late.body.find("expired"), std::string::npos) << late.body;
  auto stale = h.call(post("/o/oauth2/v2/auth", "request=" + id + "&action=cancel"));
  EXPECT_EQ(stale.status, 400);
  EXPECT_EQ(headerOf(stale, "Location"), "");
}

TEST(OAuthFlow, CreateFormRejectsBadInputAndKeepsTheRequest) {
  Harness h;
  std::string id = h.openChooser(h.authorizeQuery());
  struct Case {
    std::string name, email;
    const char* message;
  } cases[] = {
      {"", "a@example.com", "display name"},
      {std::string(65, 'n'), "a@example.com", "display name"},
      {"Ann", "not-an-address", "valid e-mail"},
      {"Ann", "a@b@c", "valid e-mail"},
  };
  for (const auto& c : cases) {
    auto r = h.call(post("/o/oauth2/v2/auth", "request=" + id + "&action=create&name=" + http::percent_encode(c.name) +
                                                 "&email=" + http::percent_encode(c.email)));
    EXPECT_EQ(r.status, 400);
    EXPECT_NE(r.body.find(c.message), std::string::npos) << c.name << " " << c.email;
  }
  auto ok = h.call(post("/o/oauth2/v2/auth", "request=" + id + "&action=create&name=Ann&email=ann%40example.com"));
  EXPECT_EQ(ok.status, 302);
  // The same address cannot be registered twice.
  auto dup = h.consentAsNew("Ann 2", "ANN@example.com", h.authorizeQuery());
  EXPECT_EQ(dup.status, 400);
  EXPECT_NE(dup.body.find("already exists"), std::string::npos);
}

TEST(OAuthFlow, BrowserClientReturnsToItsOwnOrigin) {
  Harness h;
  std::string redirect = "http://127.0.0.1:9000/auth-bridge/";
  std::string query = h.authorizeQuery(redirect, "b", h.options.browserClientId);
  auto r = h.consentAsNew("Dee", "dee@example.com", query);
  ASSERT_EQ(r.status, 302);
  EXPECT_EQ(headerOf(r, "Location").rfind(redirect + "?code=", 0), 0u);
  auto code = *formValue(locationParams(r), "code");
  auto request = post("/token", "grant_type=authorization_code&client_id=" + http::percent_encode(h.options.browserClientId) +
                                    "&client_secret=" + http::percent_encode(h.options.browserClientSecret) + "&code=" + code +
                                    "&redirect_uri=" + http::percent_encode(redirect) + "&code_verifier=" + kVerifier);
  auto tokens = h.call(request);
  EXPECT_EQ(tokens.status, 200) << tokens.body;
  // The desktop client may not use the browser client's non-loopback origin.
  auto wrong = h.call(get("/o/oauth2/v2/auth", h.authorizeQuery("mossbright://app/")));
  EXPECT_EQ(wrong.status, 400);
}

TEST(OAuthFlow, BrowserClientMayReturnToTheLoopbackOriginThatServedTheChooser) {
  Harness h;
  auto request = [&](const std::string& host, const std::string& redirect) {
    auto r = get("/o/oauth2/v2/auth", h.authorizeQuery(redirect, "b", h.options.browserClientId));
    r.headers.emplace_back("Host", host);
    return h.call(r).status;
  };
  EXPECT_EQ(request("127.0.0.1:41234", "http://127.0.0.1:41234/auth-bridge/"), 200);
  EXPECT_EQ(request("localhost:41234", "http://localhost:41234/auth-bridge/"), 200);
  EXPECT_EQ(request("127.0.0.1:41234", "http://127.0.0.1:41234/v1/"), 400);               // another page
  EXPECT_EQ(request("127.0.0.1:41234", "http://127.0.0.1:41235/auth-bridge/"), 400);      // another port
  EXPECT_EQ(request("evil.example:80", "http://evil.example:80/auth-bridge/"), 400);      // not loopback
  EXPECT_EQ(request("127.0.0.1:41234", "http://127.0.0.1:41234/?x#y"), 400);  // query, fragment
}

}  // namespace
}  // namespace lc::auth
