// The origin policy on its own: which Host and Origin pairs reach the routes,
// what each refusal says, which responses carry CORS, and the preflight.
#include "http/origin_policy.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <string>

using namespace lc::http;

namespace {

// The second entry has its scheme in capitals on purpose; the table sends it in small letters and
// expects a match.
OriginRules with_allowed() {
  OriginRules rules;
  rules.allowed = {"mossbright://app", "HTTP://127.0.0.1:5173"};  // compared without case
  return rules;
}

// Lets the server's own pages use its other loopback names, but only with the scheme it speaks and
// the port it is bound to.
OriginRules with_aliases() {
  OriginRules rules;
  rules.own_loopback_aliases = true;
  return rules;
}

// Wider than the aliases: any port will do, but the page must be http and its host a loopback
// name.
OriginRules with_any_loopback() {
  OriginRules rules;
  rules.any_loopback_origin = true;
  return rules;
}

// Spelled in mixed case, while the tests send it in small letters and partly in capitals.
OriginRules with_public_name() {
  OriginRules rules;
  rules.public_names = {"Study.Example.Lan"};
  return rules;
}

// In order: whether the server speaks TLS, the port it is bound to, and whether it listens on
// loopback only. The last one also decides which text a refused Host gets.
constexpr Listening kPlain{false, 8080, true};
constexpr Listening kTls{true, 8080, true};
constexpr Listening kUnbound{false, 0, true};
constexpr Listening kPublicTls{true, 8443, false};

// One row asks whether a page at `origin` may call a server reached as `host`. `what` also becomes
// the test's name, so two rows must not come out the same once case_name has replaced their
// punctuation.
struct OriginCase {
  const char* what;
  OriginRules rules;
  Listening at;
  const char* origin;
  const char* host;
  bool allowed;
};

const OriginCase kOriginCases[] = {
    // A page's own origin: the scheme the server speaks plus the Host it was sent to.
    {"own origin", {}, kPlain, "http://127.0.0.1:8080", "127.0.0.1:8080", true},
    {"own origin in capitals", {}, kPlain, "HTTP://LocalHost:8080", "localhost:8080", true},
    {"own origin over TLS", {}, kTls, "https://127.0.0.1:8080", "127.0.0.1:8080", true},
    {"https page of a plain server", {}, kPlain, "https://127.0.0.1:8080", "127.0.0.1:8080", false},
    {"http page of a TLS server", {}, kTls, "http://127.0.0.1:8080", "127.0.0.1:8080", false},
    {"another port", {}, kPlain, "http://127.0.0.1:8081", "127.0.0.1:8080", false},
    {"an alias is not the own origin", {}, kPlain, "http://localhost:8080", "127.0.0.1:8080", false},
    {"opaque origin", {}, kPlain, "null", "127.0.0.1:8080", false},
    {"empty origin", {}, kPlain, "", "127.0.0.1:8080", false},
    // Listed origins, exactly.
    {"listed app origin", with_allowed(), kPlain, "mossbright://app", "127.0.0.1:8080", true},
    {"listed origin, other case", with_allowed(), kPlain, "http://127.0.0.1:5173", "127.0.0.1:8080", true},
    {"listed origin as a prefix", with_allowed(), kPlain, "mossbright://app.evil", "127.0.0.1:8080", false},
    {"listed origin with a path", with_allowed(), kPlain, "http://127.0.0.1:5173/", "127.0.0.1:8080", false},
    {"unlisted page", with_allowed(), kPlain, "http://evil.example", "127.0.0.1:8080", false},
    // Served pages: the loopback aliases on the bound port.
    {"alias 127.0.0.1", with_aliases(), kPlain, "http://127.0.0.1:8080", "localhost:8080", true},
    {"alias localhost", with_aliases(), kPlain, "http://localhost:8080", "127.0.0.1:8080", true},
    {"alias [::1]", with_aliases(), kPlain, "http://[::1]:8080", "127.0.0.1:8080", true},
    {"alias over TLS", with_aliases(), kTls, "https://localhost:8080", "127.0.0.1:8080", true},
    {"alias on another port", with_aliases(), kPlain, "http://localhost:9999", "127.0.0.1:8080", false},
    {"alias before the port is bound", with_aliases(), kUnbound, "http://localhost:0", "127.0.0.1:0", false},
    {"a non-loopback name is no alias", with_aliases(), kPlain, "http://evil.example:8080", "127.0.0.1:8080", false},
    // Test setups: any http page on a loopback host.
    {"any loopback: localhost", with_any_loopback(), kPlain, "http://localhost:5173", "127.0.0.1:8080", true},
    {"any loopback: 127.0.0.5", with_any_loopback(), kPlain, "http://127.0.0.5:1", "127.0.0.1:8080", true},
    {"any loopback: https", with_any_loopback(), kPlain, "https://localhost:5173", "127.0.0.1:8080", false},
    {"any loopback: look-alike", with_any_loopback(), kPlain, "http://localhost.evil.example", "127.0.0.1:8080",
     false},
    {"any loopback: remote page", with_any_loopback(), kPlain, "http://evil.example", "127.0.0.1:8080", false},
    // A class server reached by its public name.
    {"public name, own origin", with_public_name(), kPublicTls, "https://study.example.lan:8443",
     "study.example.lan:8443", true},
    {"public name, other page", with_public_name(), kPublicTls, "https://evil.example", "study.example.lan:8443",
     false},
};

// GoogleTest finds this by its name and argument type, so it must stay in the namespace of
// OriginCase. Without it a failure would print the row as raw bytes.
void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.what; }

// GoogleTest takes only letters, digits and underscores in these names: "any loopback: https"
// becomes any_loopback__https. The cast in the loop matters because isalnum is undefined for
// negative char values.
std::string case_name(const ::testing::TestParamInfo<OriginCase>& info) {
  std::string name = info.param.what;
  for (auto& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

class OriginAllowed : public ::testing::TestWithParam<OriginCase> {};

TEST_P(OriginAllowed, AsTheRulesSay) {
  const OriginCase& c = GetParam();
  const OriginPolicy policy(c.rules);
  EXPECT_EQ(policy.origin_allowed(c.origin, c.host, c.at), c.allowed) << c.what;

  // CORS goes with an allowed origin only, echoing it as sent.
  Headers headers;
  // The strings are built explicitly because grant_cors takes optional values. The "empty origin"
  // row thus passes an Origin that is present but empty, which is not the same as none.
  policy.grant_cors(std::string(c.origin), std::string(c.host), c.at, headers);
  if (c.allowed) {
    // Origin comes back with the capitals it was sent in, not in the spelling of the rules. "Vary:
    // Origin" keeps a cache from handing one page's answer to another. The whole set is compared,
    // so an extra header fails the test as well.
    const Headers expected = {{"Access-Control-Allow-Origin", c.origin},
                              {"Access-Control-Allow-Credentials", "true"},
                              {"Access-Control-Expose-Headers", "X-HTTP-Session-Id"},
                              {"Vary", "Origin"}};
    EXPECT_EQ(headers, expected) << c.what;
  } else {
    EXPECT_TRUE(headers.empty()) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OriginAllowed, ::testing::ValuesIn(kOriginCases), case_name);

TEST(OriginPolicy, HostsAreLoopbackNamesOrPublicNames) {
  // Both policies judge the same hosts. Their expected answers differ only for the public name, so
  // adding one must not widen anything else.
  const OriginPolicy loopback_only({});
  const OriginPolicy with_name(with_public_name());
  struct Case {
    const char* host;
    bool loopback_only;
    bool with_name;
  };
  const Case cases[] = {
      {"127.0.0.1:8080", true, true},      {"127.0.0.2", true, true},
      {"[::1]:80", true, true},            {"localhost", true, true},
      {"app.localhost:1", true, true},     {"LOCALHOST:5", true, true},
      {"study.example.lan:8443", false, true}, {"STUDY.example.lan", false, true},
      {"evil.example", false, false},      {"127.0.0.1.evil.example", false, false},
      {"localhost.evil.example", false, false}, {"10.0.0.1", false, false},
      {"[::1", false, false},              {"", false, false},
      {"study.example.lan.evil:1", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(loopback_only.host_allowed(c.host), c.loopback_only) << c.host;
    EXPECT_EQ(with_name.host_allowed(c.host), c.with_name) << c.host;
  }
}

// Method and path are only filler for refusal(); the tests vary the headers. preflight() is given
// the method OPTIONS, as a browser would send it.
Request request_with(Headers headers, std::string method = "POST") {
  Request r;
  r.method = std::move(method);
  r.path = "/v1/x";
  r.headers = std::move(headers);
  return r;
}

TEST(OriginPolicy, RefusesBeforeTheRoutesWithTheReasonInOrder) {
  // These rules name no public host, so the case beyond loopback is refused as well, with the
  // other wording.
  const OriginPolicy policy(with_allowed());
  struct Case {
    const char* what;
    Headers headers;
    Listening at;
    std::optional<int> status;  // nullopt: the request goes on
    const char* message;
  };
  // The first row carries a listed Origin and still gets 400, because a missing Host is found
  // before the Origin counts. The row with both headers foreign must give the Host message, which
  // fixes the order of the two checks.
  const Case cases[] = {
      {"no Host", {{"Origin", "mossbright://app"}}, kPlain, 400, "Missing Host header."},
      {"foreign Host on loopback", {{"Host", "evil.example"}}, kPlain, 403,
       "This server only answers requests addressed to a loopback host name."},
      {"foreign Host beyond loopback", {{"Host", "evil.example"}}, kPublicTls, 403,
       "This server does not answer requests for that host name."},
      // The Host is judged first: a rebinding page learns nothing about origins.
      {"foreign Host and Origin", {{"Host", "evil.example"}, {"Origin", "http://evil.example"}}, kPlain, 403,
       "This server only answers requests addressed to a loopback host name."},
      {"foreign Origin", {{"Host", "127.0.0.1:8080"}, {"Origin", "http://evil.example"}}, kPlain, 403,
       "Requests from this origin are not allowed."},
      {"header names without case", {{"host", "127.0.0.1:8080"}, {"ORIGIN", "http://evil.example"}}, kPlain, 403,
       "Requests from this origin are not allowed."},
      {"no Origin (not a browser page)", {{"Host", "127.0.0.1:8080"}}, kPlain, std::nullopt, ""},
      {"listed Origin", {{"Host", "127.0.0.1:8080"}, {"Origin", "mossbright://app"}}, kPlain, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const auto refused = policy.refusal(request_with(c.headers), c.at);
    // An assertion that ends the test, because the lines below read both values. Past it, either
    // both are set or both are empty.
    ASSERT_EQ(refused.has_value(), c.status.has_value()) << c.what;
    if (!refused) continue;
    EXPECT_EQ(refused->status, *c.status) << c.what;
    // Only the missing Host gives 400; the other refusals are 403. Code and message are C strings,
    // so they are compared by their text and not by address.
    EXPECT_STREQ(refused->code, *c.status == 400 ? "INVALID_ARGUMENT" : "PERMISSION_DENIED") << c.what;
    EXPECT_STREQ(refused->message, c.message) << c.what;
  }
}

TEST(OriginPolicy, CorsNeedsAnAcceptedHostAndAnOrigin) {
  const OriginPolicy policy(with_allowed());
  // One list collects the results of all three calls. Each call lacks one thing: an accepted Host,
  // any Host, or an Origin. If the list is still empty at the end, none of them added a header.
  Headers headers;
  policy.grant_cors(std::string("mossbright://app"), std::string("evil.example"), kPlain, headers);
  policy.grant_cors(std::string("mossbright://app"), std::nullopt, kPlain, headers);
  policy.grant_cors(std::nullopt, std::string("127.0.0.1:8080"), kPlain, headers);
  EXPECT_TRUE(headers.empty());
}

// Gives the first header with exactly this spelling. An absent header comes back as nullopt, so it
// can be told from one with an empty value.
std::optional<std::string> header_of(const Response& r, const std::string& name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return std::nullopt;
}

TEST(OriginPolicy, PreflightAnswers) {
  OriginRules private_network;
  private_network.allow_private_network = true;
  const OriginPolicy allowing(private_network);
  // Default rules: the two policies differ only in allow_private_network, so a difference in the
  // answers comes from that setting.
  const OriginPolicy refusing({});
  struct Case {
    const char* what;
    // A reference, so the policies above must outlive the table.
    const OriginPolicy& policy;
    Headers headers;
    std::optional<std::string> allow_headers;
    bool private_network;
  };
  // The header for the private network needs two things, the rule and a request that says "true".
  // The last three rows show both together, then the request without the rule, then the rule with
  // the value "false".
  const Case cases[] = {
      {"plain", refusing, {}, std::nullopt, false},
      {"asked headers echoed", refusing, {{"Access-Control-Request-Headers", "authorization,x-goog-api-client"}},
       "authorization,x-goog-api-client", false},
      {"private network allowed", allowing, {{"Access-Control-Request-Private-Network", "true"}}, std::nullopt, true},
      {"private network not allowed", refusing, {{"Access-Control-Request-Private-Network", "true"}}, std::nullopt,
       false},
      {"private network not asked", allowing, {{"Access-Control-Request-Private-Network", "false"}}, std::nullopt,
       false},
  };
  for (const Case& c : cases) {
    const Response r = c.policy.preflight(request_with(c.headers, "OPTIONS"));
    EXPECT_EQ(r.status, 204) << c.what;
    EXPECT_TRUE(r.body.empty()) << c.what;
    // The list of methods and the age are fixed; they do not depend on what the request asked for.
    EXPECT_EQ(header_of(r, "Access-Control-Allow-Methods"), "GET, POST, PUT, PATCH, DELETE, OPTIONS") << c.what;
    EXPECT_EQ(header_of(r, "Access-Control-Max-Age"), "3600") << c.what;
    // Where nullopt is expected the header must be absent, and an empty one would fail.
    EXPECT_EQ(header_of(r, "Access-Control-Allow-Headers"), c.allow_headers) << c.what;
    EXPECT_EQ(header_of(r, "Access-Control-Allow-Private-Network").has_value(), c.private_network) << c.what;
    // A preflight grants no origin by itself: CORS is added with the response.
    EXPECT_FALSE(header_of(r, "Access-Control-Allow-Origin")) << c.what;
  }
}

}  // namespace
