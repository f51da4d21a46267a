/*
 * Runs the authorization-code flow with PKCE. authorize checks the app's request, stores it in
 * pending_ under a random id and shows the chooser, whose form carries that id back to answer. A
 * chosen or newly created account goes to finish, which removes the pending entry and redirects
 * with a code; token later exchanges the code for tokens. pending_ and failures_ are shared
 * between requests and guarded by mutex_, which is released before finish is called because finish
 * locks it again.
 */
#include "auth/oauth_handler.hpp"

#include "auth/chooser_page.hpp"
#include "auth/crypto.hpp"
#include "auth/form.hpp"
#include "common/base64.hpp"
#include "auth/http_util.hpp"
#include "auth/password.hpp"
#include "auth/pkce.hpp"
#include "auth/tokens.hpp"
#include "common/json_text.hpp"
#include "common/utf8.hpp"
#include "http/url.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

namespace lc::auth {

namespace {

constexpr std::string_view kAuthorizePath = "/o/oauth2/v2/auth";
constexpr std::string_view kTokenPath = "/token";
constexpr std::int64_t kPendingLifetime = 600;
// Bounds both pending_ and failures_, so that requests which are not completed cannot grow either
// map without limit.
constexpr std::size_t kMaxPending = 10000;
constexpr int kMaxPasswordFailures = 5;
constexpr std::int64_t kPasswordLockSeconds = 60;
// A well-formed hash of a random password, checked when the address is
// unknown so that the answer takes as long as for a known one.
const std::string& dummyHash() {
  // Built on first use and kept, so the hashing cost of creating it is paid once per process.
  static const std::string hash = hashPassword(random_token(16));
  return hash;
}

http::Response page(int status, std::string html) {
  auto r = http::Response::html(status, std::move(html));
  r.headers.emplace_back("Cache-Control", "no-store");
  r.headers.emplace_back("X-Frame-Options", "DENY");
  // The policy leaves scripts with no permitted source, so the pages must work as plain HTML forms
  // with inline styles and data: images.
  r.headers.emplace_back("Content-Security-Policy",
                         "default-src 'none'; style-src 'unsafe-inline'; img-src data:; "
                         "frame-ancestors 'none'");
  // Not "no-referrer": under it a browser sends "Origin: null" with the
  // chooser's own form posts, which the origin check must refuse.
  r.headers.emplace_back("Referrer-Policy", "same-origin");
  return r;
}

http::Response problem(int status, const std::string& title, const std::string& message) {
  return page(status, renderProblem(title, message));
}

// A failure inside the server: the detail goes to the log only.
void logInternal(const std::string& detail) { std::fprintf(stderr, "localcloud: sign-in: %s\n", detail.c_str()); }

http::Response oauthError(int status, const std::string& error, const std::string& description) {
  nlohmann::json body = {{"error", error}, {"error_description", description}};
  auto r = http::Response::json(status, dump(body));
  r.headers.emplace_back("Cache-Control", "no-store");
  r.headers.emplace_back("Pragma", "no-cache");
  // HTTP expects a 401 to name an authentication scheme; Basic is the one basicCredentials reads.
  if (status == 401) r.headers.emplace_back("WWW-Authenticate", "Basic realm=\"localcloud\"");
  return r;
}

http::Response redirectTo(std::string location) {
  auto r = http::Response::redirect(std::move(location));
  // The location may carry an authorization code, and the referring address is of no use to the
  // app's page.
  r.headers.emplace_back("Referrer-Policy", "no-referrer");
  return r;
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

bool hasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    // The test is per byte, and the bytes of multi-byte UTF-8 characters are all 0x80 or above, so
    // accented and non-Latin names pass.
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// Enough to catch typing slips; the address is never mailed.
bool plausibleEmail(std::string_view e) {
  // Needs exactly one "@" with something on both sides: "a@b" passes, while "@b", "a@" and "a@b@c"
  // do not. No dot is required in the domain.
  auto at = e.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 >= e.size()) return false;
  if (e.find('@', at + 1) != std::string_view::npos) return false;
  if (e.size() > 254 || hasControl(e) || e.find(' ') != std::string_view::npos) return false;
  return true;
}

// Client credentials from HTTP Basic (RFC 6749 §2.3.1), if that is used.
std::optional<std::pair<std::string, std::string>> basicCredentials(const http::Request& request) {
  auto header = request.header("Authorization");
  // Six is the length of "basic " with its space, which is compared without regard to case.
  // Anything that is not usable Basic yields nullopt, and token() then keeps the credentials from
  // the form.
  if (!header || header->size() < 6) return std::nullopt;
  std::string scheme(header->substr(0, 6));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  if (scheme != "basic ") return std::nullopt;
  auto decoded = base64_decode(header->substr(6));
  if (!decoded) return std::nullopt;
  // Splitting comes before percent-decoding, so an escaped colon in the id stays part of the id.
  // Only the first colon separates, so the secret may contain more.
  auto colon = decoded->find(':');
  if (colon == std::string::npos) return std::nullopt;
  auto id = http::percent_decode(decoded->substr(0, colon), true);
  auto secret = http::percent_decode(decoded->substr(colon + 1), true);
  if (!id || !secret) return std::nullopt;
  return std::make_pair(std::move(*id), std::move(*secret));
}

// The chooser's answers come only from the chooser itself: a browser marks
// a form posted by another site's page (Sec-Fetch-Site, Origin), and such an
// answer is refused before it is read.
bool postedFromOwnPage(const http::Request& request) {
  // "same-site", "cross-site" and "none" are all refused; an absent header leaves the decision to
  // the Origin test.
  if (auto site = request.header("Sec-Fetch-Site"); site && *site != "same-origin") return false;
  if (auto origin = request.header("Origin")) {
    auto host = request.header("Host");
    // The chooser's own origin, served plain or over TLS.
    if (!host || (*origin != "http://" + std::string(*host) && *origin != "https://" + std::string(*host))) return false;
  }
  return true;
}

// The chooser opens as a page of its own, never inside a frame or as an
// embedded resource of another page (scripts of other origins cannot read
// it either: they get no CORS grant).
bool openedAsPage(const http::Request& request) {
  auto dest = request.header("Sec-Fetch-Dest");
  return !dest || *dest == "document" || *dest == "empty";
}

std::string clientLabel(const OAuthClient& client) {
  return client.kind == ClientKind::Desktop ? "Mossbright (desktop app)" : "Mossbright (web)";
}

// A browser client may also return to the origin that served this request,
// when that is a loopback origin: the page that started the sign-in lives on
// this same server, whatever port it was given.
bool redirectAllowedFrom(const OAuthClient& client, const std::string& uri, const http::Request& request) {
  if (redirectAllowed(client, uri)) return true;
  auto host = request.header("Host");
  if (client.kind != ClientKind::Browser || !host) return false;
  std::string own = "http://" + std::string(*host);
  // The loopback rule demands an explicit port, so a Host without one adds nothing here.
  if (!isLoopbackRedirect(own)) return false;
  OAuthClient withOwn = client;
  withOwn.allowedOrigins.push_back(own);
  return redirectAllowed(withOwn, uri);
}

}  // namespace

std::string redirectWith(const std::string& redirectUri,
                         const std::vector<std::pair<std::string, std::string>>& params) {
  std::string out = redirectUri;
  char sep = redirectUri.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [k, v] : params) {
    out += sep;
    out += http::percent_encode(k) + "=" + http::percent_encode(v);
    sep = '&';
  }
  return out;
}

// Paths must match exactly, and nullopt means the request belongs to neither endpoint. Errors suit
// the reader: HTML pages for the browser at the authorize path, JSON for the app at the token
// path.
std::optional<http::Response> OAuthHandler::handle(const http::Request& request) const {
  std::string path = decodedPath(request);
  if (path == kAuthorizePath) {
    if (request.method == "GET" || request.method == "HEAD") return authorize(request);
    if (request.method == "POST") return answer(request);
    return problem(405, "Method not allowed", "Use GET or POST.");
  }
  if (path == kTokenPath) {
    if (request.method == "OPTIONS") return http::Response{204, {}, {}};
    if (request.method == "POST") return token(request);
    return oauthError(405, "invalid_request", "The token endpoint takes POST.");
  }
  return std::nullopt;
}

http::Response OAuthHandler::authorize(const http::Request& request) const {
  if (!openedAsPage(request)) {
    return problem(403, "Sign-in request refused", "Open the sign-in page on its own, not inside another page.");
  }
  FormFields q = parseForm(request.query);
  std::string clientId = formValue(q, "client_id").value_or("");
  // The client has to be known before its redirect URI can be judged. Until both checks pass,
  // errors are shown as a page, because redirecting would send the browser to an address nobody
  // has approved.
  const OAuthClient* client = ctx_->clients.find(clientId);
  if (client == nullptr) {
    return problem(400, "Unknown app", "The app asking to sign you in (client_id) is not registered here.");
  }
  std::string redirectUri = formValue(q, "redirect_uri").value_or("");
  if (!redirectAllowedFrom(*client, redirectUri, request)) {
    return problem(400, "Sign-in request refused",
                   "The redirect_uri is not allowed for this app (redirect_uri_mismatch).");
  }
  // From here on errors can go back to the app, which knows what to do with them.
  std::string state = formValue(q, "state").value_or("");
  auto back = [&](const std::string& error, const std::string& description) {
    std::vector<std::pair<std::string, std::string>> params = {{"error", error},
                                                               {"error_description", description}};
    // State is returned only if the app sent one, exactly as received, so the app can match the
    // answer to its request.
    if (!state.empty()) params.emplace_back("state", state);
    return redirectTo(redirectWith(redirectUri, params));
  };
  if (formValue(q, "response_type").value_or("") != "code") {
    return back("unsupported_response_type", "Only response_type=code is supported.");
  }
  std::string challenge = formValue(q, "code_challenge").value_or("");
  // PKCE is demanded of every client, including those with a secret, and the "plain" method is
  // refused along with a missing one.
  if (formValue(q, "code_challenge_method").value_or("") != "S256" || !pkceChallengeWellFormed(challenge)) {
    return back("invalid_request", "A PKCE code_challenge with code_challenge_method=S256 is required.");
  }
  Pending pending{clientId,
                  redirectUri,
                  state,
                  challenge,
                  formValue(q, "scope").value_or("openid email profile"),
                  formValue(q, "nonce").value_or(""),
                  ctx_->clock() + kPendingLifetime};
  std::string id = random_token(24);
  {
    // Sweeping, making room and inserting happen under one lock, so simultaneous requests cannot
    // push the map past its limit.
    std::lock_guard lock(mutex_);
    std::int64_t now = ctx_->clock();
    for (auto it = pending_.begin(); it != pending_.end();) {
      // erase returns the next valid iterator, which keeps the loop sound while entries go. A
      // request stored at 1000 expires at 1600 and is removed from that second on.
      it = it->second.expiresAt <= now ? pending_.erase(it) : std::next(it);
    }
    // Still full after the sweep, the map gives up the entry that begin() yields, which need not
    // be the oldest; its user is told that the sign-in has expired.
    if (pending_.size() >= kMaxPending) pending_.erase(pending_.begin());
    pending_.emplace(id, pending);
  }
  return chooser(id, pending, {}, {}, {});
}

// Draws the chooser for a pending request, both the first time and after a mistake. An error text
// makes the status 400, and name and email refill the form so the user need not retype them.
http::Response OAuthHandler::chooser(const std::string& id, const Pending& pending,
                                     const std::string& error, const std::string& name,
                                     const std::string& email) const {
  // With passwords on, the account list is not read at all, so the page does not reveal who has an
  // account; the user types an address instead.
  auto accounts = ctx_->accountPasswords ? Result<std::vector<GoogleAccount>>(std::vector<GoogleAccount>{})
                                         : ctx_->accounts->googleAccounts();
  if (!accounts) {
    logInternal(accounts.error());
    return problem(500, "Something went wrong", "The account list could not be read. Try again.");
  }
  const OAuthClient* client = ctx_->clients.find(pending.clientId);
  ChooserView view{id, client ? clientLabel(*client) : "an app", {}, error, name, email, ctx_->accountPasswords};
  if (!ctx_->accountPasswords) view.accounts = std::move(accounts).value();
  return page(error.empty() ? 200 : 400, renderChooser(view));
}

http::Response OAuthHandler::answer(const http::Request& request) const {
  if (request.body.size() > kMaxBodyBytes) return problem(413, "Request too large", "The form was too large.");
  if (!postedFromOwnPage(request)) {
    return problem(403, "Sign-in request refused", "This answer did not come from the sign-in page. Start again from the app.");
  }
  FormFields form = parseForm(request.body);
  std::string id = formValue(form, "request").value_or("");
  Pending pending;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(id);
    // An unknown id and an expired one get the same answer. The entry is copied out so that the
    // lock is not held during hashing or store calls, which also means another answer may use up
    // the request meanwhile; finish settles that.
    if (it == pending_.end() || it->second.expiresAt <= ctx_->clock()) {
      if (it != pending_.end()) pending_.erase(it);
      return problem(400, "Sign-in expired", "This sign-in request has expired. Start again from the app.");
    }
    pending = it->second;
  }
  std::string action = formValue(form, "action").value_or("");
  if (action == "cancel") {
    {
      std::lock_guard lock(mutex_);
      pending_.erase(id);
    }
    std::vector<std::pair<std::string, std::string>> params = {{"error", "access_denied"}};
    if (!pending.state.empty()) params.emplace_back("state", pending.state);
    return redirectTo(redirectWith(pending.redirectUri, params));
  }
  if (action == "choose") {
    if (ctx_->accountPasswords) return choosePassworded(id, pending, form);
    std::string sub = formValue(form, "account").value_or("");
    // The account is looked up again because it may have been deleted since the page was drawn. In
    // that case the pending request stays, and the user can pick another.
    auto account = ctx_->accounts->googleAccount(sub);
    if (!account) {
      logInternal(account.error());
      return problem(500, "Something went wrong", "The account could not be read. Try again.");
    }
    if (!account.value()) return chooser(id, pending, "That account no longer exists.", {}, {});
    return finish(id, pending, sub);
  }
  if (action == "create") {
    std::string name = trim(formValue(form, "name").value_or(""));
    std::string email = trim(formValue(form, "email").value_or(""));
    // Text that is not UTF-8 is never stored: it would reach JSON and HTML.
    if (!utf8::valid(name) || !utf8::valid(email)) {
      // The rejected text is not passed back to the form, since it would then be written into the
      // HTML page.
      return chooser(id, pending, "The name and e-mail address must be plain text.", {}, {});
    }
    // Length is counted in code points, not bytes, so "é" counts as one although it takes two
    // bytes. A failed count becomes 0 and is refused like an empty name.
    const std::size_t characters = utf8::code_points(name).value_or(0);
    if (characters == 0 || characters > kMaxDisplayNameCharacters || hasControl(name)) {
      return chooser(id, pending,
                     "Enter a display name of 1 to " + std::to_string(kMaxDisplayNameCharacters) + " characters.",
                     name, email);
    }
    if (!plausibleEmail(email)) return chooser(id, pending, "Enter a valid e-mail address.", name, email);
    std::string passwordHash;
    if (ctx_->accountPasswords) {
      // Unlike the name and address, the password is not trimmed, so spaces at its ends count. Its
      // limits are in bytes.
      const std::string password = formValue(form, "password").value_or("");
      if (password.size() < kMinPasswordLength || password.size() > kMaxPasswordLength || !utf8::valid(password)) {
        return chooser(id, pending,
                       "Choose a password of at least " + std::to_string(kMinPasswordLength) + " characters.", name,
                       email);
      }
      passwordHash = hashPassword(password);
      // An empty hash must not be stored: choosePassworded treats it as an account without a
      // password and refuses every attempt.
      if (passwordHash.empty()) {
        logInternal("password hashing failed");
        return problem(500, "Something went wrong", "The account could not be created. Try again.");
      }
    }
    auto created = ctx_->accounts->createGoogleAccount(name, email, ctx_->clock() * 1000, passwordHash);
    if (!created) {
      // Only the "address taken" text is meant for the user; other errors go to the log and are
      // replaced by a general message.
      if (created.error() == kEmailTaken) return chooser(id, pending, created.error(), name, email);
      logInternal(created.error());
      return chooser(id, pending, "The account could not be created. Try again.", name, email);
    }
    return finish(id, pending, created->sub);
  }
  // A missing or unknown action redraws the chooser and leaves the request pending.
  return chooser(id, pending, "Choose an account or create one.", {}, {});
}

// Checks an address and password in place of a click on a listed account. Wrong answers redraw the
// chooser with one shared message, so the text does not tell an unknown address from a wrong
// password.
http::Response OAuthHandler::choosePassworded(const std::string& id, const Pending& pending,
                                              const FormFields& form) const {
  const std::string email = trim(formValue(form, "email").value_or(""));
  const std::string password = formValue(form, "password").value_or("");
  const std::string refused = "The e-mail address or the password is wrong.";
  // Input that cannot be right is refused before any lookup or hashing and is not counted as a
  // failure.
  if (email.empty() || password.empty() || password.size() > kMaxPasswordLength) {
    return chooser(id, pending, refused, {}, {});
  }
  auto account = ctx_->accounts->googleAccountByEmail(email);
  if (!account) {
    logInternal(account.error());
    return problem(500, "Something went wrong", "The account could not be read. Try again.");
  }
  const std::int64_t now = ctx_->clock();
  {
    std::lock_guard lock(mutex_);
    auto it = failures_.find(email);
    // Tested before the hash is computed, so a locked address costs no derivation and even the
    // right password has to wait. A lock set at 1000 lasts through 1059 and is over at 1060.
    if (it != failures_.end() && it->second.lockedUntil > now) {
      return chooser(id, pending, "Too many wrong passwords. Wait a minute and try again.", {}, {});
    }
  }
  // An unknown address costs the same derivation as a wrong password.
  const std::string& stored = account.value() ? account.value()->passwordHash : std::string();
  // The order of the two operands matters: passwordMatches has to run first, or an empty stored
  // hash would skip the derivation and answer faster. The second operand then makes sure that a
  // match against the dummy hash does not sign anyone in.
  const bool matches = passwordMatches(password, stored.empty() ? dummyHash() : stored) && !stored.empty();
  if (!matches) {
    std::lock_guard lock(mutex_);
    if (failures_.size() >= kMaxPending) failures_.clear();
    auto& f = failures_[email];
    // The fifth failure sets the lock and resets the count, so after the wait another five wrong
    // passwords are needed to lock again. Failures need not be close together; a successful
    // sign-in clears them.
    if (++f.count >= kMaxPasswordFailures) {
      f.count = 0;
      f.lockedUntil = now + kPasswordLockSeconds;
    }
    return chooser(id, pending, refused, {}, {});
  }
  {
    std::lock_guard lock(mutex_);
    failures_.erase(email);
  }
  return finish(id, pending, account.value()->sub);
}

// Ends a sign-in: uses up the pending request, binds the account to the app's challenge, redirect
// URI, scope and nonce in a code grant, and sends the code back.
http::Response OAuthHandler::finish(const std::string& id, const Pending& pending, const std::string& sub) const {
  {
    std::lock_guard lock(mutex_);
    // Only the first answer to a request counts.
    if (pending_.erase(id) == 0) {
      return problem(400, "Sign-in expired", "This sign-in request was already answered. Start again from the app.");
    }
  }
  CodeGrant grant{pending.clientId, pending.redirectUri, pending.challenge, sub, pending.scope, pending.nonce, 0};
  std::string code = ctx_->codes.issue(grant);
  std::vector<std::pair<std::string, std::string>> params = {{"code", code}};
  if (!pending.state.empty()) params.emplace_back("state", pending.state);
  params.emplace_back("scope", pending.scope);
  return redirectTo(redirectWith(pending.redirectUri, params));
}

// Authenticates the client first, then redeems the code, and only then mints tokens, so a caller
// with a wrong secret does not reach the stored code.
http::Response OAuthHandler::token(const http::Request& request) const {
  if (request.body.size() > kMaxBodyBytes) return oauthError(400, "invalid_request", "The request is too large.");
  FormFields form = parseForm(request.body);
  std::string grantType = formValue(form, "grant_type").value_or("");
  if (grantType.empty()) return oauthError(400, "invalid_request", "Missing grant_type.");
  if (grantType != "authorization_code") {
    return oauthError(400, "unsupported_grant_type", "Only authorization_code is supported.");
  }
  std::string clientId = formValue(form, "client_id").value_or("");
  std::string secret = formValue(form, "client_secret").value_or("");
  // Basic credentials replace both form values together, so an id from one source is not paired
  // with a secret from the other.
  if (auto basic = basicCredentials(request)) std::tie(clientId, secret) = *basic;
  const OAuthClient* client = ctx_->clients.find(clientId);
  if (client == nullptr) return oauthError(401, "invalid_client", "The OAuth client was not found.");
  // A client registered without a secret skips this test and relies on the PKCE verifier passed to
  // redeem. The comparison takes constant time so that its duration does not hint at how much of a
  // guess was right.
  if (!client->secret.empty() && !constantTimeEquals(secret, client->secret)) {
    return oauthError(401, "invalid_client", "Unauthorized: the client secret is wrong.");
  }
  std::string code = formValue(form, "code").value_or("");
  if (code.empty()) return oauthError(400, "invalid_request", "Missing code.");
  std::string redirectUri = formValue(form, "redirect_uri").value_or("");
  if (redirectUri.empty()) return oauthError(400, "invalid_request", "Missing redirect_uri.");
  std::string verifier = formValue(form, "code_verifier").value_or("");
  // The client id and redirect URI are handed over with the code so that they can be held against
  // the grant made in finish; the app must repeat the URI it used at the start.
  auto outcome = ctx_->codes.redeem(code, clientId, redirectUri, verifier);
  if (!outcome.grant) return oauthError(400, outcome.error, outcome.description);
  // The grant carries only the account's id, so the record is read now, and an account deleted
  // since the code was issued gets invalid_grant.
  auto account = ctx_->accounts->googleAccount(outcome.grant->googleSub);
  if (!account) {
    logInternal(account.error());
    return oauthError(500, "server_error", "The account could not be read.");
  }
  if (!account.value()) return oauthError(400, "invalid_grant", "The account no longer exists.");
  std::int64_t now = ctx_->clock();
  nlohmann::json body = {
      {"access_token", "lc." + random_token(32)},
      {"id_token", mintGoogleIdToken(ctx_->key, ctx_->oauthIssuer, clientId, *account.value(), outcome.grant->nonce, now)},
      {"expires_in", kIdTokenLifetime},
      {"token_type", "Bearer"},
      {"scope", outcome.grant->scope},
  };
  auto r = http::Response::json(200, dump(body));
  r.headers.emplace_back("Cache-Control", "no-store");
  r.headers.emplace_back("Pragma", "no-cache");
  return r;
}

}  // namespace lc::auth
