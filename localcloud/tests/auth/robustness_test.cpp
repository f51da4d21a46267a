// Malformed input never crashes a sign-in endpoint (run under ASan/UBSan),
// and the Auth endpoints always answer JSON, which the SDK needs to report
// an error instead of a network failure.
#include "support.hpp"

#include <random>

namespace lc::auth {
namespace {

using namespace lc::auth::testing;

const char* kPaths[] = {
    "/identitytoolkit.googleapis.com/v1/accounts:signInWithIdp",
    "/identitytoolkit.googleapis.com/v1/accounts:lookup",
    "/identitytoolkit.googleapis.com/v1/accounts:delete",
    "/identitytoolkit.googleapis.com/v1/accounts:signUp",
    "/securetoken.googleapis.com/v1/token",
    "/token",
    "/o/oauth2/v2/auth",
};

std::vector<std::string> nastyBodies() {
  return {
      "", "{", "}", "[]", "null", "\"str\"", "{\"idToken\":5}", "{\"idToken\":null}",
      "{\"idToken\":\"a.b\"}", "{\"idToken\":\"..\"}", "{\"idToken\":\"...\"}",
      "{\"postBody\":7,\"requestUri\":[]}", "{\"postBody\":\"&&&=&=id_token&id_token=\"}",
      "{\"postBody\":\"id_token=%\",\"requestUri\":\"http://x?#?#\"}",
      "{\"requestUri\":\"?id_token=%ZZ#id_token=%4\"}",
      std::string(100000, '['), std::string(70000, 'a'),
      "grant_type=refresh_token&refresh_token=%", "grant_type=authorization_code&code=&client_id=",
      "request=&action=choose&account=", "request=x&action=create&name=%00&email=%",
      "=&=&=&&&", "%%%%", std::string("\0\0\xff\xfe", 4),
  };
}

TEST(Robustness, MalformedBodiesGetAnErrorNotACrash) {
  Harness h;
  for (const char* path : kPaths) {
    for (const auto& body : nastyBodies()) {
      for (const char* method : {"POST", "GET", "PUT", "OPTIONS"}) {
        auto request = post(path, body, "application/json");
        request.method = method;
        request.query = body.substr(0, 200);
        auto r = h.call(request);
        EXPECT_GE(r.status, 200) << path;
        if (std::string_view(path).find("googleapis") != std::string_view::npos && std::string(method) != "OPTIONS") {
          EXPECT_GE(r.status, 400) << path << " " << method;
          EXPECT_FALSE(nlohmann::json::parse(r.body, nullptr, false).is_discarded()) << path << ": " << r.body;
        }
      }
    }
  }
}

TEST(Robustness, RandomBytesAndMutatedTokens) {
  Harness h;
  std::string good = h.googleIdToken();
  std::mt19937 rng(12345);
  for (int i = 0; i < 300; ++i) {
    std::string mutated = good;
    for (int k = 0; k < 1 + i % 4; ++k) {
      char& c = mutated[rng() % mutated.size()];
      // A mutation always changes the character it hits.
      c = static_cast<char>(c ^ static_cast<char>(1 + rng() % 255));
    }
    if (mutated == good) continue;  // two mutations undid each other
    auto r = h.signInWithIdp(mutated, 400);
    EXPECT_TRUE(r["error"].is_object());
    auto verdict = h.services.verifier->verify("Bearer " + mutated);
    EXPECT_FALSE(verdict.ok());
    std::string noise(rng() % 600, '\0');
    for (auto& c : noise) c = static_cast<char>(rng() % 256);
    for (const char* path : kPaths) h.call(post(path, noise));
    EXPECT_FALSE(h.services.verifier->verify(noise).ok() && !noise.empty());
  }
}

}  // namespace
}  // namespace lc::auth
