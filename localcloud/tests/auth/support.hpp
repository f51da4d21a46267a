// Helpers that drive the sign-in handlers the way a browser and the host do.
#pragma once

#include "common/base64.hpp"
#include "auth/crypto.hpp"
#include "auth/form.hpp"
#include "auth/jwt.hpp"
#include "auth/pkce.hpp"
#include "auth/services.hpp"
#include "auth/tokens.hpp"
#include "http/url.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <regex>
#include <string>

namespace lc::auth::testing {

inline constexpr const char* kRedirect = "http://127.0.0.1:45678";
inline constexpr const char* kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
inline constexpr const char* kChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

inline http::Request get(std::string path, std::string query = {}) {
  http::Request r;
  r.method = "GET";
  r.path = std::move(path);
  r.query = std::move(query);
  return r;
}

inline http::Request post(std::string path, std::string body, std::string contentType = "application/x-www-form-urlencoded") {
  http::Request r;
  r.method = "POST";
  r.path = std::move(path);
  r.body = std::move(body);
  r.headers.emplace_back("Content-Type", std::move(contentType));
  return r;
}

inline std::string headerOf(const http::Response& r, std::string_view name) {
  for (const auto& [k, v] : r.headers) {
    if (k == name) return v;
  }
  return {};
}

// The query parameters of a redirect's Location.
inline FormFields locationParams(const http::Response& r) {
  std::string location = headerOf(r, "Location");
  auto q = location.find('?');
  return q == std::string::npos ? FormFields{} : parseForm(location.substr(q + 1));
}

inline std::string requestIdOf(const std::string& html) {
  std::smatch m;
  static const std::regex re("name=\"request\" value=\"([^\"]+)\"");
  return std::regex_search(html, m, re) ? m[1].str() : std::string();
}

// A services bundle on an in-memory store with a clock the test moves.
struct Harness {
  std::shared_ptr<std::atomic<std::int64_t>> now = std::make_shared<std::atomic<std::int64_t>>(1'800'000'000);
  AuthOptions options;
  Services services;

  explicit Harness(std::string dataDir = {}) {
    options.dataDir = std::move(dataDir);
    options.serverOrigins = {"http://127.0.0.1:9000"};
    auto clock = now;
    options.clock = [clock] { return clock->load(); };
    auto made = makeAuthServices(options);
    if (!made) throw std::runtime_error(made.error());
    services = std::move(made).value();
  }

  http::Response call(const http::Request& r) {
    auto out = services.handle(r);
    if (!out) throw std::runtime_error("no handler for " + r.path);
    return *out;
  }

  std::string authorizeQuery(const std::string& redirect = kRedirect, const std::string& state = "st4te",
                             const std::string& clientId = {}) {
    return "client_id=" + http::percent_encode(clientId.empty() ? options.desktopClientId : clientId) +
           "&redirect_uri=" + http::percent_encode(redirect) +
           "&response_type=code&scope=openid%20email%20profile&code_challenge=" + kChallenge +
           "&code_challenge_method=S256&state=" + http::percent_encode(state) + "&prompt=select_account";
  }

  // Opens the chooser and returns the request id of the form.
  std::string openChooser(const std::string& query) {
    auto page = call(get("/o/oauth2/v2/auth", query));
    EXPECT_EQ(page.status, 200) << page.body;
    return requestIdOf(page.body);
  }

  // Consents with a new account; returns the redirect response.
  http::Response consentAsNew(const std::string& name, const std::string& email, const std::string& query) {
    std::string id = openChooser(query);
    return call(post("/o/oauth2/v2/auth", "request=" + id + "&action=create&name=" + http::percent_encode(name) +
                                              "&email=" + http::percent_encode(email)));
  }

  http::Response exchange(const std::string& code, const std::string& verifier = kVerifier,
                          const std::string& redirect = kRedirect) {
    return call(post("/token", "code=" + http::percent_encode(code) + "&client_id=" + http::percent_encode(options.desktopClientId) +
                                   "&client_secret=" + http::percent_encode(options.desktopClientSecret) +
                                   "&redirect_uri=" + http::percent_encode(redirect) +
                                   "&grant_type=authorization_code&code_verifier=" + http::percent_encode(verifier)));
  }

  // The whole host flow: chooser → code → token exchange; returns the Google ID token.
  std::string googleIdToken(const std::string& name = "Ada", const std::string& email = "ada@example.com") {
    auto redirect = consentAsNew(name, email, authorizeQuery());
    auto code = formValue(locationParams(redirect), "code");
    if (!code) throw std::runtime_error("no code in " + headerOf(redirect, "Location"));
    auto tokens = exchange(*code);
    auto json = nlohmann::json::parse(tokens.body);
    return json.at("id_token").get<std::string>();
  }

  nlohmann::json signInWithIdp(const std::string& googleIdToken, int expectStatus = 200) {
    nlohmann::json body = {{"requestUri", "http://localhost"},
                           {"returnSecureToken", true},
                           {"postBody", "&id_token=" + http::percent_encode(googleIdToken) + "&providerId=google.com"}};
    auto request = post("/identitytoolkit.googleapis.com/v1/accounts:signInWithIdp", body.dump(), "application/json");
    request.query = "key=fake-api-key";
    auto r = call(request);
    EXPECT_EQ(r.status, expectStatus) << r.body;
    return nlohmann::json::parse(r.body);
  }
};

}  // namespace lc::auth::testing
