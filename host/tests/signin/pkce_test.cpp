/*
 * Checks the secrets behind a sign-in: the base64url text form, the challenge derived from a
 * verifier, and make_pkce, which yields a matching set of both plus a state.
 */
#include "signin/pkce.hpp"

#include <gtest/gtest.h>

#include <set>

namespace mb::signin {
namespace {

bool in_base64url_alphabet(const std::string& text) {
  return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
         std::string::npos;
}

// Leftover bits are filled with zeros: f is 01100110, which splits into 011001 and 100000, giving
// Zg with no = signs after it.
TEST(Base64Url, EncodesWithoutPaddingUsingTheUrlAlphabet) {
  const struct {
    std::string bytes;
    std::string encoded;
  } cases[] = {
      {"", ""},
      {"f", "Zg"},
      {"fo", "Zm8"},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg"},
      {"fooba", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xfb\xff\xbf", 3), "-_-_"},  // "+/+/" in the standard alphabet
      {std::string("\0\0", 2), "AAA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(base64url(c.bytes), c.encoded);
  }
}

TEST(CodeChallenge, MatchesTheS256ExampleOfRfc7636) {
  EXPECT_EQ(code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(MakePkce, DrawsAVerifierAndStateOfTheRightShapeEveryCall) {
  std::set<std::string> verifiers, states;
  for (int i = 0; i < 20; ++i) {
    auto pkce = make_pkce();
    ASSERT_TRUE(pkce.ok()) << pkce.error();
    const PkceSecrets& s = pkce.value();
    // The lengths follow from 6 bits a character: 64 characters hold 48 bytes, 22 hold 16, and 43
    // hold the 32 bytes of a SHA-256 hash.
    EXPECT_EQ(s.verifier.size(), 64u);
    EXPECT_TRUE(in_base64url_alphabet(s.verifier)) << s.verifier;
    EXPECT_EQ(s.state.size(), 22u);
    EXPECT_TRUE(in_base64url_alphabet(s.state)) << s.state;
    EXPECT_EQ(s.challenge.size(), 43u);
    EXPECT_EQ(s.challenge, code_challenge(s.verifier));
    verifiers.insert(s.verifier);
    states.insert(s.state);
  }
  // A set drops duplicates, so 20 entries mean that no two calls gave the same value.
  EXPECT_EQ(verifiers.size(), 20u);
  EXPECT_EQ(states.size(), 20u);
}

}  // namespace
}  // namespace mb::signin
