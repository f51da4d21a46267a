// The host's loopback Google sign-in: an OAuth 2.0 authorization-code flow
// with PKCE (S256) and a redirect to a listener on 127.0.0.1.
//
// google_login() blocks for the whole flow (up to the deadline plus one read
// time-out, then the token request), so the host runs it on a worker thread
// and posts the outcome back to its main loop. Calls are independent: each
// has its own listener, port, verifier and state, so they may overlap.
// Nothing of a call (code, verifier, tokens) is logged or kept.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "result.hpp"

namespace mb::signin {

// What a successful sign-in hands to the UI layer.
struct GoogleTokens {
  std::string id_token;
  std::optional<std::string> access_token;  // absent when the response had none or it was not text

  // {"id_token":"...","access_token":"..." or null} — both keys always present.
  std::string to_json() const;
};

// Where the browser is sent and where the code is exchanged. Each must be
// https, or http to a loopback host (127.0.0.0/8, localhost, [::1]).
struct LoginEndpoints {
  std::string authorize_url;
  std::string token_url;
};

// The endpoints compiled into this build (CMake cache variables
// MB_OAUTH_AUTHORIZE_URL and MB_OAUTH_TOKEN_URL, Google's hosts by default).
LoginEndpoints default_endpoints();

// The endpoints of a Google-style OAuth server at `base` (for example the
// local cloud at "http://127.0.0.1:8123"): base + "/o/oauth2/v2/auth" and
// base + "/token". A trailing slash on `base` is ignored.
LoginEndpoints endpoints_at(const std::string& base);

// What opening the browser came to. An opener may simply return a bool;
// one that knows why it failed returns OpenOutcome::failed(reason), and the
// reason becomes the call's error text.
class OpenOutcome {
 public:
  OpenOutcome(bool opened) : opened_(opened) {}  // NOLINT: implicit so bool openers work
  static OpenOutcome failed(std::string reason) {
    OpenOutcome outcome(false);
    outcome.reason_ = std::move(reason);
    return outcome;
  }
  bool opened() const noexcept { return opened_; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  bool opened_;
  std::string reason_;
};

// Opens a URL in the user's default browser.
using UrlOpener = std::function<OpenOutcome(const std::string& url)>;

// The consent page's address, for the student to open by hand, and, when
// the browser could not be opened, why (empty while it was opened or is
// being opened: a browser can also start and die at once, unseen).
struct ManualSignIn {
  std::string url;
  std::string reason;
};

struct LoginOptions {
  // How long to wait for the browser's redirect once the browser is opened.
  std::chrono::milliseconds deadline{std::chrono::seconds(180)};
  // How long one browser connection may take to send its request. Slow or
  // idle connections wait side by side and never hold up another one.
  std::chrono::milliseconds read_timeout{std::chrono::seconds(5)};
  // Upper bound on the token request (connect + transfer).
  std::chrono::milliseconds token_request_timeout{std::chrono::seconds(30)};
  // Told the consent page's address once it is known, before the browser is
  // asked to open it, so the window can offer it from the start.
  std::function<void(const std::string& url)> address_ready;
  // Told when the browser could not be opened; the call then keeps waiting
  // for the redirect until its deadline. Without it such a call ends at
  // once with the opener's reason, as nobody could show the address.
  std::function<void(const ManualSignIn&)> browser_not_opened;
  // Told once the browser has come back with this call's answer (a code or
  // the student's Cancel), before the code is exchanged: the moment to bring
  // the app's window back to the front.
  std::function<void()> browser_returned;
};

// Runs one sign-in. It ends on the redirect that carries this call's state
// (with a code, or an error such as the student's Cancel), or at the
// deadline; requests without the state are answered and otherwise ignored.
// On failure the error text is what the UI layer gets, for example
// "Sign-in timed out." or "Google sign-in error: access_denied".
// Never throws.
Result<GoogleTokens> google_login(const std::string& client_id,
                                  const std::string& client_secret,
                                  const UrlOpener& opener,
                                  const LoginEndpoints& endpoints = default_endpoints(),
                                  const LoginOptions& options = {});

}  // namespace mb::signin
