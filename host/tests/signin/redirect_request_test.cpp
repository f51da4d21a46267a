#include "signin/redirect_request.hpp"

#include <gtest/gtest.h>

namespace mb::signin {
namespace {

const std::string kInvalidChar = "\xEF\xBF\xBD";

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
    EXPECT_EQ(query_param(c.query, c.name), c.value);
  }
}

TEST(RequestTarget, TakesTheSecondWordOfTheFirstLine) {
  const struct {
    std::string text;
    std::string target;
  } cases[] = {
      {"GET /?code=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "/?code=1"},
      {"GET /?code=1 HTTP/1.1\nHost: x\n", "/?code=1"},
      {"GET /?code=1", "/?code=1"},                    // no line feed: the whole text
      {"GET /x\r", "/x"},                              // a lone CR is white space too
      {"  GET \t /spaced   HTTP/1.1\r\n", "/spaced"},
      {"GET\xC2\xA0/nbsp HTTP/1.1", "/nbsp"},          // Unicode white space splits
      {"GET\n/next-line HTTP/1.1", ""},                // only the first line counts
      {"GET", ""},
      {"", ""},
      {"\r\n", ""},
      {"GET /a" + kInvalidChar + "b HTTP/1.1", "/a" + kInvalidChar + "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(request_target(c.text), c.target);
  }
}

TEST(QueryOf, IsThePartAfterTheFirstQuestionMark) {
  EXPECT_EQ(query_of("/?a=1?b=2"), "a=1?b=2");
  EXPECT_EQ(query_of("/path"), "");
  EXPECT_EQ(query_of("?"), "");
}

TEST(Utf8Lossy, ReplacesEachBadSequenceAndKeepsGoodText) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xFFz", "a" + kInvalidChar + "z"},
      {"\xE2\x82", kInvalidChar},                        // truncated sequence: one replacement
      {"\xC0\xAF", kInvalidChar + kInvalidChar},         // overlong
      {"\xED\xA0\x80", kInvalidChar + kInvalidChar + kInvalidChar},  // surrogate
      {"\xF4\x90\x80\x80", kInvalidChar + kInvalidChar + kInvalidChar + kInvalidChar},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(utf8_lossy(c.bytes), c.text);
    EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.bytes)));
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text);
  }
}

TEST(ClassifyRequest, DecidesTheOutcomeOfOneBrowserRequest) {
  using Kind = RedirectOutcome::Kind;
  const std::string state = "S7ate_-x";
  const struct {
    std::string request;
    Kind kind;
    std::string value;
  } cases[] = {
      {"GET /?state=S7ate_-x&code=4%2F0Ab HTTP/1.1\r\n\r\n", Kind::Authorized, "4/0Ab"},
      {"GET /?code=C&state=S7ate_-x&scope=email HTTP/1.1\r\n\r\n", Kind::Authorized, "C"},
      {"GET /?code=&state=S7ate_-x HTTP/1.1\r\n\r\n", Kind::Authorized, ""},
      {"GET /?code=C HTTP/1.1\r\n\r\n", Kind::StateMismatch, ""},
      {"GET /?code=C&state=s7ate_-x HTTP/1.1\r\n\r\n", Kind::StateMismatch, ""},
      {"GET /?code=C&state= HTTP/1.1\r\n\r\n", Kind::StateMismatch, ""},
      {"GET /?code=C&state=S7ate_-x%FF HTTP/1.1\r\n\r\n", Kind::StateMismatch, ""},
      {"GET /?error=access_denied&code=C&state=S7ate_-x HTTP/1.1\r\n\r\n", Kind::Cancelled, "access_denied"},
      {"GET /?error= HTTP/1.1\r\n\r\n", Kind::Cancelled, ""},
      {"GET /favicon.ico HTTP/1.1\r\n\r\n", Kind::Ignored, ""},
      {"GET / HTTP/1.1\r\n\r\n", Kind::Ignored, ""},
      {"GET /?codex=1 HTTP/1.1\r\n\r\n", Kind::Ignored, ""},
      {"", Kind::Ignored, ""},
      {"GET\r\n/?code=C HTTP/1.1", Kind::Ignored, ""},  // target must be on the first line
      {"\x16\x03\x01\x02\x00", Kind::Ignored, ""},      // a TLS hello is not a request
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const RedirectOutcome outcome = classify_request(c.request, state);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.value, c.value);
  }
}

TEST(ClassifyRequest, ReadsNoMoreThan4096Bytes) {
  const std::string prefix = "GET /?state=S&code=";
  const std::string request = prefix + std::string(5000, 'c') + " HTTP/1.1\r\n\r\n";
  const RedirectOutcome outcome = classify_request(request, "S");
  EXPECT_EQ(outcome.kind, RedirectOutcome::Kind::Authorized);
  EXPECT_EQ(outcome.value, std::string(kMaxRequestBytes - prefix.size(), 'c'));
}

TEST(AnswerPage, IsByteForByteTheFixedPage) {
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n"
      "<html><body style=\"font-family:sans-serif;text-align:center;margin-top:20vh\">";
  EXPECT_EQ(answer_page(""), head + "</body></html>");
  EXPECT_EQ(answer_page(page_message(RedirectOutcome::Kind::Authorized)),
            head + "<h2>Signed in</h2>You can close this tab and return to Mossbright.</body></html>");
  EXPECT_EQ(page_message(RedirectOutcome::Kind::Cancelled), "Sign-in was cancelled. You can close this tab.");
  EXPECT_EQ(page_message(RedirectOutcome::Kind::StateMismatch), "Invalid state.");
  EXPECT_EQ(page_message(RedirectOutcome::Kind::Ignored), "");
}

}  // namespace
}  // namespace mb::signin
