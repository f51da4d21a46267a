/*
 * Signs and verifies compact JWTs and checks their standard claims. verifyJwt establishes that a
 * token is well formed and signed by the given key; checkJwtClaims then judges issuer, audience,
 * times and subject. A caller needs both, in that order, since verifyJwt accepts an expired token.
 */
#include "auth/jwt.hpp"

#include "common/base64.hpp"
#include "common/json_text.hpp"

#include <algorithm>

namespace lc::auth {

namespace {

Result<nlohmann::json> decodePart(std::string_view part, const char* what) {
  auto bytes = base64url_decode(part);
  if (!bytes) return fail(std::string("token ") + what + " is not base64url");
  auto json = nlohmann::json::parse(*bytes, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    return fail(std::string("token ") + what + " is not a JSON object");
  }
  return json;
}

}  // namespace

std::string signJwt(const SigningKey& key, const nlohmann::json& claims) {
  nlohmann::json header = {{"alg", "RS256"}, {"typ", "JWT"}, {"kid", key.keyId()}};
  // The signature covers the encoded text, not the JSON, so the verifier can check the exact bytes
  // it received without serialising anything again.
  std::string input = base64url_encode(dump(header)) + "." + base64url_encode(dump(claims));
  return input + "." + base64url_encode(key.sign(input));
}

Result<nlohmann::json> verifyJwt(const SigningKey& key, std::string_view token) {
  if (token.empty()) return fail("token is empty");
  if (token.size() > kMaxJwtLength) return fail("token is too long");
  auto first = token.find('.');
  // Exactly two dots are required. "a.b.c" gives first 1 and second 3; "a.b" leaves second at
  // npos, and "a.b.c.d" is refused by the search for a third dot.
  auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return fail("token is not a compact JWT (three dot-separated parts)");
  }
  auto header = decodePart(token.substr(0, first), "header");
  if (!header) return fail(header.error());
  auto alg = header->find("alg");
  if (alg == header->end() || !alg->is_string()) return fail("token header has no algorithm");
  if (*alg != "RS256") {
    return fail("token algorithm " + alg->get<std::string>() + " is not accepted (RS256 only)");
  }
  if (auto crit = header->find("crit"); crit != header->end()) {
    return fail("token header has critical extensions this server does not understand");
  }
  auto sigText = token.substr(second + 1);
  if (sigText.empty()) return fail("token is not signed");
  auto sig = base64url_decode(sigText);
  if (!sig) return fail("token signature is not base64url");
  // For "a.b.c" the signed text is "a.b". The payload is decoded only after this passes, so
  // unsigned claims are not parsed.
  if (!key.verify(token.substr(0, second), *sig)) return fail("token signature is invalid");
  auto claims = decodePart(token.substr(first + 1, second - first - 1), "payload");
  if (!claims) return fail(claims.error());
  return claims;
}

Result<Done> checkJwtClaims(const nlohmann::json& claims, const ClaimExpectations& expect) {
  auto iss = claims.find("iss");
  if (iss == claims.end() || !iss->is_string() || *iss != expect.issuer) {
    return fail("token issuer is not " + expect.issuer);
  }
  auto aud = claims.find("aud");
  // Only a single string is accepted as audience; an array is refused even if it holds a listed
  // value.
  if (aud == claims.end() || !aud->is_string() ||
      std::find(expect.audiences.begin(), expect.audiences.end(), aud->get<std::string>()) ==
          expect.audiences.end()) {
    return fail("token audience is not accepted");
  }
  auto exp = claims.find("exp");
  auto iat = claims.find("iat");
  if (exp == claims.end() || !exp->is_number_integer()) return fail("token has no expiry");
  if (iat == claims.end() || !iat->is_number_integer()) return fail("token has no issue time");
  // With now 1000 and leeway 60, an exp of 940 is refused and 941 passes, while an iat of 1060
  // passes and 1061 is refused.
  if (exp->get<std::int64_t>() <= expect.now - expect.leeway) return fail("token has expired");
  if (iat->get<std::int64_t>() > expect.now + expect.leeway) return fail("token was issued in the future");
  auto sub = claims.find("sub");
  if (sub == claims.end() || !sub->is_string() || sub->get_ref<const std::string&>().empty()) {
    return fail("token has no subject");
  }
  return Done{};
}

}  // namespace lc::auth
