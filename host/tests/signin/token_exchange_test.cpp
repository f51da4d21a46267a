/*
 * Covers the trade of an authorization code for tokens, from the form body that is sent to the
 * JSON that comes back. The first tests call the pure functions for building, parsing and
 * serialising. The ExchangeCode tests send the real request, mostly to a TokenServer on loopback,
 * and check the size cap, the time limit and the endpoint policy. Failures come back as a result
 * holding an error text, so ok() is checked before value() or error() is read.
 */
#include "signin/token_exchange.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "support/token_server.hpp"

namespace mb::signin {
namespace {

TEST(TokenFormBody, SendsTheFieldsInOrderFormEncoded) {
  // The code holds "/" and "+" and the secret "&", which would change the meaning of a form if
  // sent bare: a "+" would be read back as a space, so it becomes %2B. Dots, hyphens and
  // underscores stay. grant_type is added by the function.
  EXPECT_EQ(token_form_body({"4/0Ab+c", "id.apps", "s3cr&t", "http://127.0.0.1:5000", "ver-_ifier"}),
            "code=4%2F0Ab%2Bc&client_id=id.apps&client_secret=s3cr%26t"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A5000&grant_type=authorization_code"
            "&code_verifier=ver-_ifier");
}

TEST(ParseTokenResponse, TakesTheTokensOrNamesWhatIsWrong) {
  // The two tokens are treated differently: an access_token that is missing, null or not a string
  // just counts as absent, while id_token must be a string or the parse fails. An empty id_token
  // string is accepted.
  const struct {
    std::string body;
    bool ok;
    std::string id_token;
    std::optional<std::string> access_token;
    std::string error;  // exact, or a prefix of the parser's text when it ends in "*"
  } cases[] = {
      {R"({"id_token":"idt","access_token":"at","expires_in":3599})", true, "idt", "at", ""},
      {R"({"id_token":"idt"})", true, "idt", std::nullopt, ""},
      {R"({"id_token":"idt","access_token":null})", true, "idt", std::nullopt, ""},
      {R"({"id_token":"idt","access_token":42})", true, "idt", std::nullopt, ""},
      {R"({"id_token":""})", true, "", std::nullopt, ""},
      {R"({"access_token":"at"})", false, "", std::nullopt, "Google did not return an id_token."},
      {R"({"id_token":null})", false, "", std::nullopt, "Google did not return an id_token."},
      {R"({"id_token":7})", false, "", std::nullopt, "Google did not return an id_token."},
      {R"(["id_token"])", false, "", std::nullopt, "Google did not return an id_token."},
      {"<html>nope</html>", false, "", std::nullopt, "[json.exception.parse_error*"},
      {"", false, "", std::nullopt, "[json.exception.parse_error*"},
      {R"({"id_token":"a")", false, "", std::nullopt, "[json.exception.parse_error*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const auto result = parse_token_response(c.body);
    // Stops this test on a mismatch, because the branches below read value() or error() according
    // to c.ok.
    ASSERT_EQ(result.ok(), c.ok) << (result.ok() ? "" : result.error());
    if (c.ok) {
      EXPECT_EQ(result.value().id_token, c.id_token);
      EXPECT_EQ(result.value().access_token, c.access_token);
    } else if (c.error.ends_with('*')) {
      // Drops the "*" and compares the start alone, since the rest of the parser's message depends
      // on the input and on the library.
      EXPECT_TRUE(result.error().starts_with(c.error.substr(0, c.error.size() - 1))) << result.error();
    } else {
      EXPECT_EQ(result.error(), c.error);
    }
  }
}

TEST(GoogleTokensJson, HasBothKeysWithNullForAMissingAccessToken) {
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces. The comparison is on exact text, so key order counts too.
  EXPECT_EQ((GoogleTokens{"i\"d", "a"}.to_json()), R"({"id_token":"i\"d","access_token":"a"})");
  EXPECT_EQ((GoogleTokens{"id", std::nullopt}.to_json()), R"({"id_token":"id","access_token":null})");
  // Bytes that are not UTF-8 never make serialising fail.
  EXPECT_EQ((GoogleTokens{"\xFF", std::nullopt}.to_json()), "{\"id_token\":\"\xEF\xBF\xBD\",\"access_token\":null}");
}

// ---- the request itself (libcurl or WinHTTP) --------------------------------

using testing::TokenServer;
using namespace std::chrono_literals;

// The server answers the same whatever it is sent, so these values do not affect the results
// below.
const TokenRequest kRequest{"code", "id", "secret", "http://127.0.0.1:5000", "verifier"};

TEST(ExchangeCode, AnAnswerPastTheCapIsRefused) {
  // The padding alone fills the cap and the JSON around it adds 31 bytes. The text is valid and
  // has an id_token, so its size is the one thing to refuse.
  const std::string padding(kMaxTokenResponseBytes, 'x');
  TokenServer server(200, R"({"id_token":"idt","padding":")" + padding + R"("})");
  const auto result = exchange_code(server.url(), kRequest, 10s);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "The token response was too large.");
}

TEST(ExchangeCode, AnAnswerJustUnderTheCapIsRead) {
  // With the same 31 bytes around it, this body ends 69 bytes below the cap.
  const std::string padding(kMaxTokenResponseBytes - 100, 'x');
  TokenServer server(200, R"({"id_token":"idt","padding":")" + padding + R"("})");
  const auto result = exchange_code(server.url(), kRequest, 10s);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value().id_token, "idt");
}

TEST(ExchangeCode, TheTimeLimitCoversTheWholeRequest) {
  // A server that never answers, and one that sends its answer a byte at a
  // time: neither may keep the sign-in past its limit.
  for (const auto manner : {TokenServer::Manner::Silent, TokenServer::Manner::Trickles}) {
    SCOPED_TRACE(manner == TokenServer::Manner::Silent ? "silent" : "trickling");
    // The body is 18 bytes of JSON and 200 spaces. At 50 ms a byte, trickling takes about 10.9 s,
    // and no single wait is long enough to trip a limit that restarts with each read.
    TokenServer server(200, std::string(R"({"id_token":"idt"})") + std::string(200, ' '), manner);
    const auto start = std::chrono::steady_clock::now();
    const auto result = exchange_code(server.url(), kRequest, 700ms);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(result.ok());
    // The lower bound shows that the limit ended the call and not an early failure, with 100 ms of
    // slack for timers. The upper bound lies well under the 10.9 s of a full trickle.
    EXPECT_GE(took, 600ms);
    EXPECT_LT(took, 5s);
  }
}

TEST(ExchangeCode, RefusesAnEndpointThePolicyRefusesWithoutConnecting) {
  const auto result = exchange_code("http://oauth.example/token", kRequest, 1s);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("The sign-in endpoint must use https")) << result.error();
}

}  // namespace
}  // namespace mb::signin
