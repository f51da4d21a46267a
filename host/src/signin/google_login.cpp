#include "google_login.hpp"

#include <exception>
#include <nlohmann/json.hpp>
#include <thread>

#include "authorization_url.hpp"
#include "endpoint_policy.hpp"
#include "loopback_socket.hpp"
#include "pkce.hpp"
#include "redirect_request.hpp"
#include "token_exchange.hpp"

#ifndef MB_OAUTH_AUTHORIZE_URL
#define MB_OAUTH_AUTHORIZE_URL "https://accounts.google.com/o/oauth2/v2/auth"
#endif
#ifndef MB_OAUTH_TOKEN_URL
#define MB_OAUTH_TOKEN_URL "https://oauth2.googleapis.com/token"
#endif

namespace mb::signin {
namespace {

constexpr auto kAcceptPause = std::chrono::milliseconds(200);

// Waits for the browser's redirect and returns the authorization code. Each
// connection gets exactly one answer page and is closed before this returns
// or moves on, so the browser shows the outcome at once.
Result<std::string> await_code(const LoopbackListener& listener, std::string_view state,
                               const LoginOptions& options) {
  const auto deadline = std::chrono::steady_clock::now() + options.deadline;
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline) return Error{"Sign-in timed out."};

    auto connection = listener.try_accept();
    if (!connection) {
      std::this_thread::sleep_for(kAcceptPause);
      continue;
    }

    std::string request = read_request(*connection, options.read_timeout, kMaxRequestBytes);
    RedirectOutcome outcome = classify_request(request, state);
    wipe(request);
    answer_and_close(std::move(*connection), answer_page(page_message(outcome.kind)));

    switch (outcome.kind) {
      case RedirectOutcome::Kind::Cancelled:
        return Error{"Google sign-in error: " + outcome.value};
      case RedirectOutcome::Kind::StateMismatch:
        return Error{"OAuth state mismatch."};
      case RedirectOutcome::Kind::Authorized:
        return std::move(outcome.value);
      case RedirectOutcome::Kind::Ignored:
        break;
    }
  }
}

Result<GoogleTokens> run_login(const std::string& client_id, const std::string& client_secret,
                               const UrlOpener& opener, const LoginEndpoints& endpoints,
                               const LoginOptions& options) {
  if (auto checked = check_endpoint(endpoints.authorize_url); !checked) return Error{checked.error()};
  if (auto checked = check_endpoint(endpoints.token_url); !checked) return Error{checked.error()};

  auto listener = LoopbackListener::open();
  if (!listener) return Error{listener.error()};
  const std::string redirect_uri = listener.value().redirect_uri();

  auto pkce = make_pkce();
  if (!pkce) return Error{pkce.error()};
  const PkceSecrets& secrets = pkce.value();

  const std::string url = authorization_url(
      endpoints.authorize_url, {client_id, redirect_uri, secrets.challenge, secrets.state});
  if (!opener) return Error{"No way to open the browser for sign-in."};
  try {
    const OpenOutcome opened = opener(url);
    if (!opened.opened()) {
      return Error{opened.reason().empty() ? "Could not open the browser for sign-in." : opened.reason()};
    }
  } catch (const std::exception& e) {
    return Error{std::string("Could not open the browser for sign-in: ") + e.what()};
  }

  auto code = await_code(listener.value(), secrets.state, options);
  if (!code) return Error{code.error()};

  auto tokens = exchange_code(endpoints.token_url,
                              {code.value(), client_id, client_secret, redirect_uri, secrets.verifier},
                              options.token_request_timeout);
  wipe(code.value());
  return tokens;
}

}  // namespace

std::string GoogleTokens::to_json() const {
  nlohmann::ordered_json json;
  json["id_token"] = id_token;
  json["access_token"] = access_token ? nlohmann::ordered_json(*access_token) : nlohmann::ordered_json(nullptr);
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

LoginEndpoints default_endpoints() { return {MB_OAUTH_AUTHORIZE_URL, MB_OAUTH_TOKEN_URL}; }

LoginEndpoints endpoints_at(const std::string& base) {
  std::string root = base;
  while (!root.empty() && root.back() == '/') root.pop_back();
  return {root + "/o/oauth2/v2/auth", root + "/token"};
}

Result<GoogleTokens> google_login(const std::string& client_id, const std::string& client_secret,
                                  const UrlOpener& opener, const LoginEndpoints& endpoints,
                                  const LoginOptions& options) {
  // Nothing may escape to the caller's thread: every failure becomes a text.
  try {
    return run_login(client_id, client_secret, opener, endpoints, options);
  } catch (const std::exception& e) {
    return Error{std::string("Sign-in failed: ") + e.what()};
  } catch (...) {
    return Error{"Sign-in failed."};
  }
}

}  // namespace mb::signin
