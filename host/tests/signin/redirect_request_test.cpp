/*
 * Pins down how the HTTP request that reaches the local listener is read, judged and answered. Raw
 * bytes count as complete at a blank line or at the size limit, the query is cut from the target
 * and its values are decoded, and classify_request turns the whole into a kind plus a value;
 * answer_for then maps a kind to a page. The larger tests are tables of input and expected result,
 * with SCOPED_TRACE naming the row that failed. No socket is opened and no state is shared, so the
 * tests can run in any order.
 */
#include "signin/redirect_request.hpp"

#include <gtest/gtest.h>

namespace mb::signin {
namespace {

// A value reads as if escapes were decoded first and the resulting bytes then had to be valid
// UTF-8, or the whole value becomes empty. So "%C3%A9" yields two bytes of text, while "%C3" alone
// yields "" and still counts as present.
TEST(QueryParam, FollowsTheRedirectReadingRules) {
  const struct {
    std::string query;
    std::string name;
    std::optional<std::string> value;
  } cases[] = {
      {"code=abc&state=xyz", "code", "abc"},
      {"code=abc&state=xyz", "state", "xyz"},
      {"code=first&code=second", "code", "first"},           // first piece wins
      {"code&code=second", "code", "second"},                // piece without "=" skipped
      {"code", "code", std::nullopt},
      {"code=", "code", ""},                                 // empty value is present
      {"code=&state=s", "code", ""},
      {"a=1+2", "a", "1+2"},                                 // "+" stays
      {"a=%2F%2f", "a", "//"},                               // hex either case
      {"a=4%2F0AbCd", "a", "4/0AbCd"},
      {"a=%C3%A9", "a", "\xC3\xA9"},                         // valid UTF-8 kept
      {"a=%FF", "a", ""},                                    // invalid UTF-8 becomes empty
      {"a=%C3", "a", ""},
      {"a=%ED%A0%80", "a", ""},                              // a surrogate is not UTF-8
      {"a=%zz%4", "a", "%zz%4"},                             // not an escape: kept
      {"a=b=c", "a", "b=c"},                                 // name ends at the first "="
      {"Code=x", "code", std::nullopt},                      // case-sensitive
      {"%63ode=x", "code", std::nullopt},                    // names are not decoded
      {"xcode=1&code=2", "code", "2"},
      {"&&code=z&", "code", "z"},
      {"", "code", std::nullopt},
      {"=v", "", "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query + " / " + c.name);
    // Both sides are optionals, so a missing name and an empty value are different results: "code"
    // gives nullopt, "code=" gives an empty string that is there.
    EXPECT_EQ(query_param(c.query, c.name), c.value);
  }
}

TEST(QueryOf, IsThePartAfterTheFirstQuestionMark) {
  EXPECT_EQ(query_of("/?a=1?b=2"), "a=1?b=2");
  // A target without a question mark and one that ends in it give the same empty query, so callers
  // cannot tell them apart.
  EXPECT_EQ(query_of("/path"), "");
  EXPECT_EQ(query_of("?"), "");
}

TEST(RequestComplete, WaitsForTheBlankLineOrTheLimit) {
  EXPECT_FALSE(request_complete(""));
  EXPECT_FALSE(request_complete("GET /?state=S&co"));
  // The CRLF that ends the Host line is not enough; the head ends at two in a row, which the next
  // case adds.
  EXPECT_FALSE(request_complete("GET / HTTP/1.1\r\nHost: 127.0.0.1:1\r\n"));
  EXPECT_TRUE(request_complete("GET / HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n"));
  // At the limit the answer is true even without a blank line, so a reader that waits for
  // completion cannot be made to collect bytes for ever.
  EXPECT_TRUE(request_complete(std::string(kMaxRequestBytes, 'x')));
}

// The default Host carries port 8123, the same port the tests pass to classify_request. Change one
// and the other must follow, or the rows that expect another kind turn into Refused.
std::string get(const std::string& target, const std::string& host = "127.0.0.1:8123") {
  return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: t\r\n\r\n";
}

TEST(ClassifyRequest, OnlyTheRightStateOnTheRightHostEndsTheCall) {
  using Kind = RedirectOutcome::Kind;
  // Mixed case, a digit, "_" and "-" make near misses possible: "s7ate_-x" differs in one letter's
  // case and must still be Foreign.
  const std::string state = "S7ate_-x";
  // The rows fix an order of checks. A malformed request or wrong Host is Refused even with the
  // right state and code; a request with neither code nor error is Ignored whatever its state; a
  // wrong or absent state makes the rest Foreign; and with the right state an error wins over a
  // code.
  const struct {
    std::string request;
    Kind kind;
    std::string value;
  } cases[] = {
      {get("/?state=S7ate_-x&code=4%2F0Ab"), Kind::Authorized, "4/0Ab"},
      {get("/?code=C&state=S7ate_-x&scope=email"), Kind::Authorized, "C"},
      {get("/?code=&state=S7ate_-x"), Kind::Authorized, ""},
      {get("/?error=access_denied&code=C&state=S7ate_-x"), Kind::Cancelled, "access_denied"},
      {get("/?state=S7ate_-x&error="), Kind::Cancelled, ""},
      // Without this call's state nothing ends it: a forged error or a
      // stale tab is answered and the waiting goes on.
      {get("/?error=access_denied"), Kind::Foreign, ""},
      {get("/?error=x&state=other"), Kind::Foreign, ""},
      {get("/?code=C"), Kind::Foreign, ""},
      {get("/?code=C&state=s7ate_-x"), Kind::Foreign, ""},
      {get("/?code=C&state="), Kind::Foreign, ""},
      {get("/?code=C&state=S7ate_-x%FF"), Kind::Foreign, ""},
      {get("/favicon.ico"), Kind::Ignored, ""},
      {get("/"), Kind::Ignored, ""},
      {get("/?state=S7ate_-x"), Kind::Ignored, ""},
      {get("/?codex=1&state=S7ate_-x"), Kind::Ignored, ""},
      // Not a request for this listener: another Host, no Host, not GET,
      // not HTTP, cut short.
      {get("/?state=S7ate_-x&code=C", "evil.example"), Kind::Refused, ""},
      {get("/?state=S7ate_-x&code=C", "127.0.0.1:8124"), Kind::Refused, ""},
      {get("/?state=S7ate_-x&code=C", "localhost:8123"), Kind::Refused, ""},
      {"GET /?state=S7ate_-x&code=C HTTP/1.1\r\n\r\n", Kind::Refused, ""},
      {"POST /?state=S7ate_-x&code=C HTTP/1.1\r\nHost: 127.0.0.1:8123\r\nContent-Length: 0\r\n\r\n",
       Kind::Refused, ""},
      {"GET /?state=S7ate_-x&code=C HTTP/1.1\r\nHost: 127.0.0.1:8123\r\n", Kind::Refused, ""},
      {"", Kind::Refused, ""},
      {"\x16\x03\x01\x02\x00", Kind::Refused, ""},  // a TLS hello
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const RedirectOutcome outcome = classify_request(c.request, state, 8123);
    EXPECT_EQ(outcome.kind, c.kind);
    // The value is the decoded code for Authorized ("4%2F0Ab" becomes "4/0Ab"), the error for
    // Cancelled, and empty for the other kinds, so nothing from a Foreign request leaks into the
    // outcome.
    EXPECT_EQ(outcome.value, c.value);
  }
}

TEST(ClassifyRequest, AHeadPastTheLimitIsRefused) {
  // State and Host are both right here and the code alone is as long as the limit, which leaves
  // the length as the reason for the refusal.
  const std::string request = get("/?state=S&code=" + std::string(kMaxRequestBytes, 'c'));
  EXPECT_EQ(classify_request(request, "S", 8123).kind, RedirectOutcome::Kind::Refused);
}

TEST(AnswerFor, SelfContainedPagesWithTheirMessages) {
  using Kind = RedirectOutcome::Kind;
  // The text column is a fragment looked up anywhere in the answer, while the status line must
  // match in full up to its CRLF.
  const struct {
    Kind kind;
    std::string status_line;
    std::string text;
  } cases[] = {
      {Kind::Authorized, "HTTP/1.1 200 OK", "You can close this tab and return to Mossbright."},
      {Kind::Cancelled, "HTTP/1.1 200 OK", "Sign-in was cancelled. You can close this tab."},
      {Kind::Foreign, "HTTP/1.1 200 OK", "Invalid state."},
      {Kind::Ignored, "HTTP/1.1 200 OK", "You can close it."},
      {Kind::Refused, "HTTP/1.1 400 Bad Request", "only answers the sign-in"},
  };
  for (const auto& c : cases) {
    const std::string answer = answer_for(c.kind);
    SCOPED_TRACE(answer);
    EXPECT_TRUE(answer.starts_with(c.status_line + "\r\n"));
    EXPECT_NE(answer.find(c.text), std::string::npos);
    EXPECT_NE(answer.find("\r\nContent-Security-Policy: default-src 'none'; "), std::string::npos);
    const auto body_at = answer.find("\r\n\r\n") + 4;
    // The expected length is computed from the bytes after the blank line, so rewording a page
    // cannot leave a stale Content-Length. The leading CRLF ties the match to the start of a
    // header line.
    EXPECT_NE(answer.find("\r\nContent-Length: " + std::to_string(answer.size() - body_at) + "\r\n"),
              std::string::npos);
    // Nothing is fetched from elsewhere: no scripts, links, images or URLs.
    const std::string body = answer.substr(body_at);
    // The search covers the body alone and is case-sensitive.
    for (const char* outside : {"<script", "<link", "<img", "http:", "https:", "url("}) {
      EXPECT_EQ(body.find(outside), std::string::npos) << outside;
    }
  }
}

}  // namespace
}  // namespace mb::signin
