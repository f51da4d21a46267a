// google_login end to end on loopback: a real listener, a scripted browser
// (the opener) and a token endpoint served from inside the test.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "signin/authorization_url.hpp"
#include "signin/google_login.hpp"
#include "signin/pkce.hpp"
#include "signin/redirect_request.hpp"
#include "support/test_browser.hpp"
#include "support/token_server.hpp"
#include "signin/token_exchange.hpp"

namespace mb::signin {
namespace {

using namespace std::chrono_literals;
using testing::AuthorizationUrl;
using testing::TestBrowser;
using testing::TokenServer;

// The answer of a token endpoint that grants both tokens; tests about other answers pass their own
// body.
constexpr const char* kTokens = R"({"id_token":"the-id-token","access_token":"the-access-token","expires_in":3599})";

// The deadline bounds the whole wait for the redirect, read_timeout a single connection. Keeping
// the second at 300ms lets a silent connection be given up with most of the 5s deadline left.
LoginOptions quick(std::chrono::milliseconds deadline = 5s) {
  LoginOptions options;
  options.deadline = deadline;
  options.read_timeout = 300ms;
  options.token_request_timeout = 5s;
  return options;
}

// Only the token address is served. The scripts connect to the redirect port alone, so the
// authorize address on port 1 is parsed and compared but not visited.
LoginEndpoints endpoints_with(const TokenServer& server) {
  return {"http://127.0.0.1:1/o/oauth2/v2/auth", server.url()};
}

// The complete answer expected for a kind of request, to be compared with all that the browser
// received on one connection.
std::string page(RedirectOutcome::Kind kind) { return answer_for(kind); }

// A browser that makes these requests, one connection each, in order.
TestBrowser::Script visits(std::vector<std::string> targets) {
  // The targets are captured by value because the script runs later, inside google_login, when the
  // parameter of visits is gone.
  return [targets](TestBrowser& browser, const AuthorizationUrl& url) {
    // A copy per target, since the placeholder is replaced in place and the captured list has to
    // stay as it was.
    for (std::string target : targets) {
      if (const auto at = target.find("{state}"); at != std::string::npos) {
        // 7 is the length of {state}. The real state exists only once google_login has built its
        // URL, so it is filled in here; its base64url characters need no escaping in a query.
        target.replace(at, 7, url.decoded.at("state"));
      }
      // Answers are kept in the order of the requests, so answers()[i] belongs to targets[i].
      browser.keep(testing::exchange(url.redirect_port, testing::browser_get(target, url.redirect_port)));
    }
  };
}

TEST(GoogleLogin, ExchangesTheRedirectedCodeForTokens) {
  TokenServer server(200, kTokens);
  // The icon request comes first to show that an unrelated request does not use up the listener,
  // and again last to show what happens after the code has arrived.
  TestBrowser browser(visits({"/favicon.ico", "/?state={state}&code=4%2F0AbC-d", "/favicon.ico"}));

  const auto result = google_login("client-1.apps", "s3cret&", browser.opener(), endpoints_with(server), quick());

  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value().id_token, "the-id-token");
  EXPECT_EQ(result.value().access_token, "the-access-token");

  // The browser saw an empty page, the signed-in page, then nothing: once
  // the code has arrived no further request is answered.
  const auto answers = browser.answers();
  // An ASSERT, because the indexes below would run past the end of a shorter list.
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], page(RedirectOutcome::Kind::Ignored));
  EXPECT_EQ(answers[1], page(RedirectOutcome::Kind::Authorized));
  EXPECT_EQ(answers[2], "");

  // The authorization URL and the token request agree on every value.
  ASSERT_EQ(browser.opened_urls().size(), 1u);
  // Takes the opened address apart again, so the checks below see what a browser would see rather
  // than what the code meant to send.
  const AuthorizationUrl url = testing::parse_authorization_url(browser.opened_urls()[0]);
  const std::string redirect_uri = "http://127.0.0.1:" + std::to_string(url.redirect_port);
  EXPECT_EQ(url.endpoint, "http://127.0.0.1:1/o/oauth2/v2/auth");
  EXPECT_EQ(url.decoded.at("redirect_uri"), redirect_uri);
  const std::vector<std::string> order = {"client_id", "redirect_uri", "response_type", "scope",
                                          "code_challenge", "code_challenge_method", "state", "prompt"};
  // Equal sizes are required first, so the loop cannot index past params and an extra parameter is
  // noticed too.
  ASSERT_EQ(url.params.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(url.params[i].first, order[i]);
  EXPECT_EQ(url.decoded.at("client_id"), "client-1.apps");
  EXPECT_EQ(url.decoded.at("response_type"), "code");
  EXPECT_EQ(url.decoded.at("scope"), "openid email profile");
  EXPECT_EQ(url.decoded.at("code_challenge_method"), "S256");
  EXPECT_EQ(url.decoded.at("prompt"), "select_account");
  // 22 characters is the length of 16 bytes in base64url without padding: 128 bits at 6 bits a
  // character, rounded up.
  EXPECT_EQ(url.decoded.at("state").size(), 22u);
  // The listener must be gone by the time the call returns.
  EXPECT_FALSE(testing::port_accepts(url.redirect_port));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].request_line, "POST /token HTTP/1.1");
  EXPECT_NE(requests[0].headers.find("content-type: application/x-www-form-urlencoded"), std::string::npos);

  // The verifier sent is the one whose S256 challenge the browser carried.
  const std::string prefix = "code=4%2F0AbC-d&client_id=client-1.apps&client_secret=s3cret%26"
                             "&redirect_uri=" + percent_encode(redirect_uri) +
                             "&grant_type=authorization_code&code_verifier=";
  // The prefix shows the code decoded once and encoded once: 4%2F0AbC-d arrives unchanged, not as
  // 4%252F0AbC-d. The secret's & becomes %26, so it cannot split the form. It has to match before
  // the rest is cut off below.
  ASSERT_TRUE(requests[0].body.starts_with(prefix)) << requests[0].body;
  // code_verifier is the last field, so what follows the prefix is the verifier alone.
  const std::string verifier = requests[0].body.substr(prefix.size());
  EXPECT_EQ(verifier.size(), 64u);
  EXPECT_EQ(code_challenge(verifier), url.decoded.at("code_challenge"));
}

TEST(GoogleLogin, EndsOnlyOnTheRedirectThatCarriesItsState) {
  using Kind = RedirectOutcome::Kind;
  // Requests anyone on the machine could send first: none of them ends the
  // call, each gets its page, and the real redirect after them still wins.
  TokenServer server(200, kTokens);
  // Two requests have no state and two have a wrong one, each pair with one code and one error, so
  // neither kind gets through without the right state.
  TestBrowser browser(visits({"/?error=access_denied", "/?code=C", "/?code=C&state=wrong",
                              "/?error=x&state=wrong", "/?state={state}&code=real"}));
  const auto result = google_login("id", "secret", browser.opener(), endpoints_with(server), quick());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(browser.answers(), (std::vector<std::string>{page(Kind::Foreign), page(Kind::Foreign), page(Kind::Foreign),
                                                         page(Kind::Foreign), page(Kind::Authorized)}));
  // One token request in total: the codes C from the earlier requests were not sent to the
  // endpoint.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(server.requests()[0].body.starts_with("code=real&")) << server.requests()[0].body;

  // The student's Cancel comes back with the state and ends the call.
  TestBrowser cancelled(visits({"/?error=access_denied&code=C&state={state}"}));
  const auto refused = google_login("id", "secret", cancelled.opener(), endpoints_with(server), quick());
  ASSERT_FALSE(refused.ok());
  // The query holds an error and a code together; the error decides, and its value goes into the
  // message.
  EXPECT_EQ(refused.error(), "Google sign-in error: access_denied");
  EXPECT_EQ(cancelled.answers(), std::vector<std::string>{page(Kind::Cancelled)});
  // Still the one request from the first sign-in, as the server is shared: a cancelled sign-in
  // asks for no tokens.
  EXPECT_EQ(server.requests().size(), 1u);
}

// Twenty idle connections at 5s each would take 100s if they were waited out one after another,
// far beyond the 5s deadline.
TEST(GoogleLogin, IdleAndForgedConnectionsDoNotHoldUpTheRedirect) {
  TokenServer server(200, kTokens);
  // Declared before the browser because the script writes to it by reference.
  std::chrono::steady_clock::duration real_wait{};
  TestBrowser browser([&real_wait](TestBrowser& b, const AuthorizationUrl& url) {
    // The vector lives until the script ends, so the idle connections are there before and during
    // the three requests.
    std::vector<testing::IdleConnection> idle;
    for (int i = 0; i < 20; ++i) idle.emplace_back(url.redirect_port);
    // A failed ASSERT in here leaves only the script, not the test; the check on the number of
    // answers then catches it.
    for (const auto& c : idle) ASSERT_TRUE(c.connected());
    b.keep(testing::exchange(url.redirect_port, testing::browser_get("/?error=access_denied", url.redirect_port)));
    b.keep(testing::exchange(url.redirect_port, testing::browser_get("/?code=C&state=forged", url.redirect_port)));
    // The clock starts after the two forged requests, so only the real redirect is timed.
    const auto start = std::chrono::steady_clock::now();
    b.keep(testing::exchange(url.redirect_port,
                             testing::browser_get("/?code=C&state=" + url.decoded.at("state"), url.redirect_port)));
    real_wait = std::chrono::steady_clock::now() - start;
  });
  LoginOptions options = quick();
  options.read_timeout = 5s;  // the real per-connection wait: idle ones must not add up

  const auto result = google_login("id", "secret", browser.opener(), endpoints_with(server), options);

  ASSERT_TRUE(result.ok()) << result.error();
  const auto answers = browser.answers();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[2], page(RedirectOutcome::Kind::Authorized));
  // The bound is below a single read_timeout of 5s, so waiting out even one idle connection before
  // the redirect would fail.
  EXPECT_LT(real_wait, 1s);
}

TEST(GoogleLogin, ReadsARedirectSplitAcrossTwoWrites) {
  TokenServer server(200, kTokens);
  TestBrowser browser([](TestBrowser& b, const AuthorizationUrl& url) {
    // The first write carries only 9 bytes, which ends within the word state. The 150ms pause is
    // half of the 300ms read_timeout, so the rest still arrives in time.
    const std::string request = testing::browser_get("/?state=" + url.decoded.at("state") + "&code=C", url.redirect_port);
    // Cut inside the request line, then inside the headers.
    b.keep(testing::exchange_in_two_writes(url.redirect_port, request, 9, 150ms));
  });
  const auto result = google_login("id", "secret", browser.opener(), endpoints_with(server), quick());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(browser.answers(), std::vector<std::string>{page(RedirectOutcome::Kind::Authorized)});
}

TEST(GoogleLogin, AnswersSilentAndOversizedConnectionsAndKeepsWaiting) {
  TokenServer server(200, kTokens);
  TestBrowser browser([](TestBrowser& b, const AuthorizationUrl& url) {
    // No request is sent here, so the answer comes once read_timeout has passed.
    b.keep(testing::exchange_silently(url.redirect_port));
    // Offers 1 MiB (1 << 20 bytes), more than the listener is willing to read as one request.
    b.keep(testing::exchange_flood(url.redirect_port, 1 << 20));
    b.keep(testing::exchange(url.redirect_port,
                             testing::browser_get("/?code=C&state=" + url.decoded.at("state"), url.redirect_port)));
  });

  const auto result = google_login("id", "secret", browser.opener(), endpoints_with(server), quick());

  ASSERT_TRUE(result.ok()) << result.error();
  const auto answers = browser.answers();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], page(RedirectOutcome::Kind::Refused));
  EXPECT_EQ(answers[1], page(RedirectOutcome::Kind::Refused));
  EXPECT_EQ(answers[2], page(RedirectOutcome::Kind::Authorized));
}

// Each row serves one answer to an otherwise good sign-in. A missing access_token is fine, a
// missing id_token is not, and for an HTTP error the message names the status rather than the
// body.
TEST(GoogleLogin, ReportsWhatTheTokenEndpointGotWrong) {
  const struct {
    int status;
    std::string body;
    bool ok;
    std::string error;  // a prefix of the error text
  } cases[] = {
      {200, R"({"id_token":"only-id"})", true, ""},
      {200, "<html>not json</html>", false, "[json.exception.parse_error"},
      {200, R"({"access_token":"a"})", false, "Google did not return an id_token."},
      {400, R"({"error":"invalid_grant"})", false, "The requested URL returned error: 400"},
      {500, "", false, "The requested URL returned error: 500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    // A new server for each row, so that the request count at the end of the loop belongs to this
    // row alone.
    TokenServer server(c.status, c.body);
    TestBrowser browser(visits({"/?state={state}&code=C"}));
    const auto result = google_login("id", "secret", browser.opener(), endpoints_with(server), quick());
    // The conditional is needed because error() is to be read only from a failed result.
    ASSERT_EQ(result.ok(), c.ok) << (result.ok() ? "" : result.error());
    if (c.ok) {
      EXPECT_EQ(result.value().id_token, "only-id");
      // The optional token stays empty and is written to JSON as null, not left out.
      EXPECT_EQ(result.value().access_token, std::nullopt);
      EXPECT_EQ(result.value().to_json(), R"({"id_token":"only-id","access_token":null})");
    } else {
      // Only the start is compared, since the JSON library puts details of its own after the
      // parse_error tag.
      EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
    }
    // The browser was already told it is signed in.
    EXPECT_EQ(browser.answers(), std::vector<std::string>{page(RedirectOutcome::Kind::Authorized)});
    // A failed exchange is not tried again.
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST(GoogleLogin, TimesOutWithoutAUsableRedirectAndFreesThePort) {
  TokenServer server(200, kTokens);
  // An ignored request is answered but neither ends the wait nor counts as the browser coming
  // back.
  TestBrowser browser(visits({"/favicon.ico"}));
  LoginOptions options = quick(600ms);
  bool returned = false;
  options.browser_returned = [&returned] { returned = true; };  // nothing came back: the window stays put

  const auto result = google_login("id", "secret", browser.opener(), endpoints_with(server), options);

  ASSERT_FALSE(result.ok());
  EXPECT_FALSE(returned);
  EXPECT_EQ(result.error(), "Sign-in timed out.");
  EXPECT_EQ(browser.answers(), std::vector<std::string>{page(RedirectOutcome::Kind::Ignored)});
  const auto url = testing::parse_authorization_url(browser.opened_urls().at(0));
  EXPECT_FALSE(testing::port_accepts(url.redirect_port));
  // Without a code there is nothing to exchange, so the token endpoint is not contacted.
  EXPECT_TRUE(server.requests().empty());
}

TEST(GoogleLogin, OverlappingCallsRunIndependently) {
  TokenServer server(200, kTokens);
  std::promise<std::uint16_t> first_port;
  TestBrowser used(visits({"/?state={state}&code=C"}));
  // Reports the port and then returns without making a connection, so this sign-in can end only by
  // its deadline.
  TestBrowser abandoned([&first_port](TestBrowser&, const AuthorizationUrl& url) {
    first_port.set_value(url.redirect_port);
  });

  // The first call's browser tab is abandoned; the second one is used.
  auto first = std::async(std::launch::async, [&] {
    // The 1500ms deadline leaves time for the second sign-in to run meanwhile, yet keeps the test
    // short.
    return google_login("id", "secret", abandoned.opener(), endpoints_with(server), quick(1500ms));
  });
  // Blocks until the first call has opened its address, so its listener is already up when the
  // second call starts.
  const std::uint16_t abandoned_port = first_port.get_future().get();
  const auto second = google_login("id", "secret", used.opener(), endpoints_with(server), quick());

  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second.value().id_token, "the-id-token");
  // Waits for the first call's deadline to pass; the second one's success must not have ended it.
  const auto first_result = first.get();
  ASSERT_FALSE(first_result.ok());
  EXPECT_EQ(first_result.error(), "Sign-in timed out.");

  const auto used_url = testing::parse_authorization_url(used.opened_urls().at(0));
  const auto abandoned_url = testing::parse_authorization_url(abandoned.opened_urls().at(0));
  // Port, state and challenge must all differ, or a redirect meant for one sign-in could be taken
  // by the other.
  EXPECT_NE(used_url.redirect_port, abandoned_port);
  EXPECT_NE(used_url.decoded.at("state"), abandoned_url.decoded.at("state"));
  EXPECT_NE(used_url.decoded.at("code_challenge"), abandoned_url.decoded.at("code_challenge"));
  // The one request is the second call's.
  EXPECT_EQ(server.requests().size(), 1u);
}

// A failed opener does not end the call when browser_not_opened is set; without that callback the
// same failure is returned at once, as FailsBeforeWaitingWhenTheBrowserCannotBeOpened checks.
TEST(GoogleLogin, WithoutABrowserOffersTheAddressAndKeepsWaiting) {
  TokenServer server(200, kTokens);
  std::promise<ManualSignIn> offered;
  // The student opens the offered address by hand in some browser.
  std::thread student;
  LoginOptions options = quick();
  options.browser_not_opened = [&](const ManualSignIn& manual) {
    // Setting a promise twice throws, so this also requires that the address is offered only once.
    offered.set_value(manual);
    // The visit runs on its own thread, so the callback returns without waiting for an answer. The
    // parsed URL is moved into the thread's own capture, as manual is only a reference.
    student = std::thread([url = testing::parse_authorization_url(manual.url)] {
      testing::exchange(url.redirect_port,
                        testing::browser_get("/?state=" + url.decoded.at("state") + "&code=C", url.redirect_port));
    });
  };
  int returned = 0;
  options.browser_returned = [&returned] { ++returned; };
  const UrlOpener refusing = [](const std::string&) { return OpenOutcome::failed("the browser did not start"); };

  const auto result = google_login("id", "secret", refusing, endpoints_with(server), options);
  // Joined before the first ASSERT: a failing one returns from the test, and destroying a thread
  // that is still joinable terminates the program.
  student.join();

  ASSERT_TRUE(result.ok()) << result.error();
  // The callback runs once for a redirect that arrives, even though the browser was not opened by
  // the program.
  EXPECT_EQ(returned, 1);
  const ManualSignIn manual = offered.get_future().get();
  EXPECT_EQ(manual.reason, "the browser did not start");
  EXPECT_TRUE(manual.url.starts_with("http://127.0.0.1:1/o/oauth2/v2/auth?client_id=id&redirect_uri=")) << manual.url;
}

TEST(GoogleLogin, TellsTheAddressBeforeTheBrowserIsAskedToOpenIt) {
  // A browser that starts and dies at once: the opener reports success, and
  // the address told beforehand is all the student has.
  TokenServer server(200, kTokens);
  // Collects the callbacks in the order they run, which is the point of the test.
  std::vector<std::string> events;
  std::string told;
  std::thread student;
  LoginOptions options = quick();
  options.address_ready = [&](const std::string& url) {
    events.push_back("address");
    told = url;
  };
  options.browser_not_opened = [&](const ManualSignIn&) { events.push_back("not opened"); };
  const UrlOpener dying = [&](const std::string& url) {
    events.push_back("open");
    // The address told beforehand must be the very one that is opened, with the same port and
    // state.
    EXPECT_EQ(url, told);
    // The student copies the address into another browser.
    student = std::thread([parsed = testing::parse_authorization_url(url)] {
      testing::exchange(parsed.redirect_port, testing::browser_get("/?state=" + parsed.decoded.at("state") + "&code=C",
                                                                   parsed.redirect_port));
    });
    // A plain true is enough for an opener that has nothing to explain.
    return true;
  };
  const auto result = google_login("id", "secret", dying, endpoints_with(server), options);
  student.join();
  ASSERT_TRUE(result.ok()) << result.error();
  // "not opened" is absent because the opener reported success, although no window stayed open.
  EXPECT_EQ(events, (std::vector<std::string>{"address", "open"}));
  EXPECT_TRUE(told.starts_with("http://127.0.0.1:1/o/oauth2/v2/auth?client_id=id&redirect_uri=")) << told;
}

TEST(GoogleLogin, FailsBeforeWaitingWhenTheBrowserCannotBeOpened) {
  TokenServer server(200, kTokens);
  TestBrowser browser(visits({}), /*opens=*/false);
  const auto start = std::chrono::steady_clock::now();
  const auto result = google_login("id", "secret", browser.opener(), endpoints_with(server), quick(30s));
  // The limit is well under the 30s deadline, so a call that waited for a redirect would fail
  // here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  ASSERT_FALSE(result.ok());
  // An opener that gives no reason leads to this general text; one that gives a reason, as below,
  // has it returned word for word.
  EXPECT_EQ(result.error(), "Could not open the browser for sign-in.");

  const UrlOpener explained = [](const std::string&) { return OpenOutcome::failed("xdg-open: no method available"); };
  const auto explained_result = google_login("id", "secret", explained, endpoints_with(server), quick(30s));
  ASSERT_FALSE(explained_result.ok());
  EXPECT_EQ(explained_result.error(), "xdg-open: no method available");

  // The return type is spelled out because a lambda that only throws would be deduced as void and
  // not fit UrlOpener.
  const UrlOpener throwing = [](const std::string&) -> bool { throw std::runtime_error("no display"); };
  const auto thrown = google_login("id", "secret", throwing, endpoints_with(server), quick(30s));
  ASSERT_FALSE(thrown.ok());
  // The exception does not leave google_login: its text is appended to the general message.
  EXPECT_EQ(thrown.error(), "Could not open the browser for sign-in: no display");
}

TEST(GoogleLogin, RefusesPlainHttpEndpointsOffLoopbackBeforeOpeningAnything) {
  TestBrowser browser(visits({}));
  // Each row has one bad address and one good one, in swapped places, so both must be checked.
  const LoginEndpoints endpoints[] = {
      {"https://accounts.example/o/oauth2/v2/auth", "http://oauth.example/token"},
      {"http://accounts.example/o/oauth2/v2/auth", "https://oauth.example/token"},
  };
  for (const auto& e : endpoints) {
    const auto result = google_login("id", "secret", browser.opener(), e, quick());
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().starts_with("The sign-in endpoint must use https")) << result.error();
  }
  // The browser is shared by both rows, so neither of them got as far as opening an address.
  EXPECT_TRUE(browser.opened_urls().empty());
}

}  // namespace
}  // namespace mb::signin
