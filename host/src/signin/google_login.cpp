#include "google_login.hpp"

#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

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

using Clock = std::chrono::steady_clock;

constexpr std::string_view kTimedOut = "Sign-in timed out.";

// Browser connections waiting side by side for their request. Past this
// many the oldest is dropped, so a flood cannot lock out the real redirect.
constexpr std::size_t kMaxConnections = 64;

struct Connection {
  Socket socket;
  std::string bytes;
  Clock::time_point deadline;
};

// What the waiting came to once a request ends it.
using Ending = std::optional<Result<std::string>>;

// Answers one finished (or timed-out) request and closes it. Returns the
// call's outcome when the request carries this call's state.
Ending answer(Connection& connection, std::string_view state, std::uint16_t port) {
  RedirectOutcome outcome = classify_request(connection.bytes, state, port);
  wipe(connection.bytes);
  answer_and_close(std::move(connection.socket), answer_for(outcome.kind));
  switch (outcome.kind) {
    case RedirectOutcome::Kind::Cancelled:
      return Result<std::string>(Error{"Google sign-in error: " + outcome.value});
    case RedirectOutcome::Kind::Authorized:
      return Result<std::string>(std::move(outcome.value));
    case RedirectOutcome::Kind::Refused:
    case RedirectOutcome::Kind::Ignored:
    case RedirectOutcome::Kind::Foreign:
      break;
  }
  return std::nullopt;
}

std::chrono::milliseconds wait_time(Clock::time_point now, Clock::time_point until) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
  return std::chrono::milliseconds(std::clamp<long long>(left, 0, 1000));
}

// Waits for the browser's redirect and returns the authorization code. Every
// connection is read without blocking the others and gets exactly one answer
// page; the connection that ends the call is answered before this returns,
// so the browser shows the outcome at once.
Result<std::string> await_code(const LoopbackListener& listener, std::string_view state,
                               const LoginOptions& options) {
  const auto deadline = Clock::now() + options.deadline;
  std::vector<Connection> connections;
  InputWait watched;
  for (;;) {
    const auto now = Clock::now();
    if (now > deadline) return Error{std::string(kTimedOut)};

    // Requests whose time is up are answered with what they sent.
    for (auto it = connections.begin(); it != connections.end();) {
      if (it->deadline > now) {
        ++it;
        continue;
      }
      if (auto ending = answer(*it, state, listener.port())) return std::move(*ending);
      it = connections.erase(it);
    }

    // The listener is entry 0; connection i is entry i + 1.
    auto wake = deadline;
    watched.clear();
    watched.watch(listener.socket());
    for (const Connection& c : connections) {
      watched.watch(c.socket);
      wake = std::min(wake, c.deadline);
    }
    if (!watched.wait(wait_time(now, wake))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // out of memory: try again shortly
      continue;
    }

    // Read before accepting: `watched` lines up with `connections` until then.
    for (std::size_t i = connections.size(); i-- > 0;) {
      if (!watched.ready(i + 1)) continue;
      Connection& c = connections[i];
      const ReadState read = read_available(c.socket, c.bytes, kMaxRequestBytes);
      if (read == ReadState::Open && !request_complete(c.bytes)) continue;
      if (auto ending = answer(c, state, listener.port())) return std::move(*ending);
      connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
    }

    if (watched.ready(0)) {
      while (auto accepted = listener.try_accept()) {
        if (connections.size() >= kMaxConnections) connections.erase(connections.begin());
        connections.push_back({std::move(*accepted), {}, Clock::now() + options.read_timeout});
      }
    }
  }
}

// Why the browser did not open, or empty when it did.
std::string open_browser(const UrlOpener& opener, const std::string& url) {
  if (!opener) return "No way to open the browser for sign-in.";
  try {
    const OpenOutcome opened = opener(url);
    if (opened.opened()) return {};
    return opened.reason().empty() ? "Could not open the browser for sign-in." : opened.reason();
  } catch (const std::exception& e) {
    return std::string("Could not open the browser for sign-in: ") + e.what();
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
  if (options.address_ready) options.address_ready(url);
  std::string not_opened = open_browser(opener, url);
  if (!not_opened.empty()) {
    if (!options.browser_not_opened) return Error{std::move(not_opened)};
    options.browser_not_opened(ManualSignIn{url, std::move(not_opened)});
  }

  auto code = await_code(listener.value(), secrets.state, options);
  const bool returned = code || code.error() != kTimedOut;
  if (returned && options.browser_returned) options.browser_returned();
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
