/*
 * Answers sign-in, account lookup, account deletion and token refresh over HTTP. handle() picks
 * the operation by decoded path, and each operation turns failures into JSON errors through
 * authError. signInWithIdp exchanges a Google ID token for a Firebase ID token and a refresh
 * token; lookup and deleteAccount then take that ID token, and refresh takes the refresh token to
 * mint a new one. The operations keep nothing between calls themselves: accounts, keys, clients
 * and the clock are reached through the shared context.
 */
#include "auth/identity_handler.hpp"

#include "auth/form.hpp"
#include "auth/http_util.hpp"
#include "auth/tokens.hpp"
#include "common/json_text.hpp"
#include "common/utf8.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <variant>

namespace lc::auth {

namespace {

using nlohmann::json;

constexpr std::string_view kIdentityPrefix = "/identitytoolkit.googleapis.com/";
constexpr std::string_view kSecureTokenPrefix = "/securetoken.googleapis.com/";

// {"error":{"code":400,"message":"USER_NOT_FOUND","errors":[...]}}; the SDK
// reads `message` and splits it at " : " into a code and a detail.
http::Response authError(int status, const std::string& code, const std::string& detail = {}) {
  // With a detail the text becomes, for example, "INVALID_PROVIDER_ID : only google.com is
  // offered"; without one it is the bare code, so no separator is left dangling.
  std::string message = detail.empty() ? code : code + " : " + detail;
  json body = {{"error",
                {{"code", status},
                 {"message", message},
                 {"errors", json::array({{{"message", message}, {"reason", "invalid"}, {"domain", "global"}}})}}}};
  return http::Response::json(status, dump(body));
}

// A failure inside the server: the detail goes to the log, not to the caller.
http::Response internalError(const std::string& detail) {
  std::fprintf(stderr, "localcloud: sign-in: %s\n", detail.c_str());
  return authError(500, "INTERNAL_ERROR");
}

http::Response ok(const json& body) {
  auto r = http::Response::json(200, dump(body));
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

// The request body as a JSON object, or nullopt.
std::optional<json> jsonBody(const http::Request& request) {
  if (request.body.size() > kMaxBodyBytes) return std::nullopt;
  // The last argument turns exceptions off, so bad JSON comes back as a discarded value and is
  // tested below. Arrays and scalars are refused too, because callers look up members by name.
  auto body = json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return std::nullopt;
  return body;
}

// A missing member and one of another type both read as an empty string, so callers need only one
// test for "not given".
std::string stringField(const json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Parameters of the IdP response: `postBody` (a form that may start with
// "&"), plus the query and fragment of `requestUri`, where the redirect
// flows put them.
FormFields idpParameters(const json& body) {
  FormFields fields = parseForm(stringField(body, "postBody"));
  std::string uri = stringField(body, "requestUri");
  for (char sep : {'?', '#'}) {
    auto at = uri.find(sep);
    if (at == std::string::npos) continue;
    auto end = sep == '?' ? uri.find('#', at) : std::string::npos;
    auto more = parseForm(std::string_view(uri).substr(at + 1, end == std::string::npos ? end : end - at - 1));
    // Appending keeps postBody first, and formValue returns the first match, so a postBody value
    // wins over the same name in requestUri.
    fields.insert(fields.end(), more.begin(), more.end());
  }
  return fields;
}

std::string millis(std::int64_t ms) { return std::to_string(ms); }

json providerInfo(const UserRecord& user) {
  return {{"providerId", "google.com"}, {"rawId", user.googleSub}, {"federatedId", user.googleSub},
          {"email", user.email},        {"displayName", user.displayName}};
}

// The account an idToken-bearing request speaks for: its uid, or the answer
// that refuses the request.
std::variant<std::string, http::Response> requestAccount(const AuthContext& ctx, const http::Request& request) {
  auto body = jsonBody(request);
  if (!body) return authError(400, "INVALID_JSON_PAYLOAD");
  std::string token = stringField(*body, "idToken");
  if (token.empty()) return authError(400, "INVALID_ID_TOKEN");
  // This checks the token without consulting the account store, so a token can still verify after
  // its account is deleted. Callers must therefore handle a uid that has no user.
  auto who = verifyFirebaseIdToken(ctx.key, ctx.projectId, token, ctx.clock());
  if (!who) return authError(400, "INVALID_ID_TOKEN", who.error());
  return who->uid;
}

}  // namespace

std::optional<http::Response> IdentityHandler::handle(const http::Request& request) const {
  // Routes compare the decoded path, so "accounts%3Alookup" and "accounts:lookup" reach the same
  // operation. A path that fails to decode is empty, matches neither prefix and yields nullopt.
  std::string path = decodedPath(request);
  bool identity = path.rfind(kIdentityPrefix, 0) == 0;
  bool secure = path.rfind(kSecureTokenPrefix, 0) == 0;
  if (!identity && !secure) return std::nullopt;
  http::Response response;
  if (request.method == "OPTIONS") {
    response = http::Response{204, {}, {}};
  } else if (request.method != "POST") {
    response = authError(405, "METHOD_NOT_ALLOWED");
  } else if (request.body.size() > kMaxBodyBytes) {
    response = authError(413, "PAYLOAD_TOO_LARGE");
  } else if (path == "/identitytoolkit.googleapis.com/v1/accounts:signInWithIdp") {
    response = signInWithIdp(request);
  } else if (path == "/identitytoolkit.googleapis.com/v1/accounts:lookup") {
    response = lookup(request);
  } else if (path == "/identitytoolkit.googleapis.com/v1/accounts:delete") {
    response = deleteAccount(request);
  } else if (path == "/securetoken.googleapis.com/v1/token") {
    response = refresh(request);
  } else {
    response = authError(404, "OPERATION_NOT_ALLOWED", "this endpoint is not offered by localcloud");
  }
  return response;
}

// Gathers the IdP parameters, verifies the Google token against this server's issuer and
// registered client ids, signs the account in, and only then issues tokens. The order matters:
// nothing is written to the account store until the provider and the token have been accepted.
http::Response IdentityHandler::signInWithIdp(const http::Request& request) const {
  auto body = jsonBody(request);
  if (!body) return authError(400, "INVALID_JSON_PAYLOAD");
  FormFields params = idpParameters(*body);
  // Every parameter may be echoed in JSON: refuse text that is not UTF-8.
  for (const auto& [name, value] : params) {
    if (!utf8::valid(name) || !utf8::valid(value))
      return authError(400, "INVALID_IDP_RESPONSE", "the IdP response is not valid UTF-8");
  }
  auto provider = formValue(params, "providerId");
  if (provider && *provider != "google.com") {
    return authError(400, "INVALID_PROVIDER_ID", "only google.com is offered");
  }
  auto idToken = formValue(params, "id_token");
  if (!idToken || idToken->empty()) {
    return authError(400, "INVALID_IDP_RESPONSE", "a Google id_token is required");
  }
  // One clock reading serves the whole sign-in, so the token's times and the refresh token agree.
  // It is in seconds, while the account store takes milliseconds: 1700000000 is passed on as
  // 1700000000000.
  std::int64_t now = ctx_->clock();
  auto google = verifyGoogleIdToken(ctx_->key, ctx_->oauthIssuer, ctx_->clients.ids(), *idToken, now);
  if (!google) return authError(400, "INVALID_IDP_RESPONSE", google.error());
  auto signIn = ctx_->accounts->signInWithGoogle(google->sub, google->email, google->name, now * 1000);
  if (!signIn) return internalError(signIn.error());
  const UserRecord& user = signIn->user;
  auto refreshToken = ctx_->accounts->issueRefreshToken(user.localId, now);
  if (!refreshToken) return internalError(refreshToken.error());
  json rawUserInfo = {{"id", google->sub},       {"email", google->email},
                      {"name", google->name},    {"verified_email", google->emailVerified},
                      {"granted_scopes", "openid https://www.googleapis.com/auth/userinfo.email https://www.googleapis.com/auth/userinfo.profile"}};
  json out = {
      {"kind", "identitytoolkit#VerifyAssertionResponse"},
      {"localId", user.localId},
      {"idToken", mintFirebaseIdToken(ctx_->key, ctx_->projectId, user, now, now)},
      {"refreshToken", refreshToken.value()},
      {"expiresIn", std::to_string(kIdTokenLifetime)},
      {"providerId", "google.com"},
      {"federatedId", "https://accounts.google.com/" + google->sub},
      {"email", user.email},
      {"emailVerified", google->emailVerified},
      {"displayName", user.displayName},
      {"fullName", user.displayName},
      {"oauthIdToken", *idToken},
      {"rawUserInfo", dump(rawUserInfo)},
      {"isNewUser", signIn->isNewUser},
  };
  // The access token is echoed only when the IdP response carried one; otherwise the member is
  // absent rather than empty.
  if (auto access = formValue(params, "access_token"); access && !access->empty()) {
    out["oauthAccessToken"] = *access;
  }
  return ok(out);
}

// Two tests follow the store call because it has three outcomes: a failed read is a 500, a
// successful read that finds nobody is USER_NOT_FOUND, and otherwise the record is returned.
http::Response IdentityHandler::lookup(const http::Request& request) const {
  auto account = requestAccount(*ctx_, request);
  if (auto* refusal = std::get_if<http::Response>(&account)) return std::move(*refusal);
  auto user = ctx_->accounts->user(std::get<std::string>(account));
  if (!user) return internalError(user.error());
  if (!user.value()) return authError(400, "USER_NOT_FOUND");
  const UserRecord& u = *user.value();
  json record = {
      {"localId", u.localId},
      {"email", u.email},
      {"emailVerified", true},
      {"displayName", u.displayName},
      {"providerUserInfo", json::array({providerInfo(u)})},
      {"validSince", std::to_string(u.createdAtMs / 1000)},
      {"lastLoginAt", millis(u.lastLoginAtMs)},
      {"createdAt", millis(u.createdAtMs)},
  };
  return ok({{"kind", "identitytoolkit#GetAccountInfoResponse"}, {"users", json::array({record})}});
}

// The uid comes from the verified token, not from a separate body field, so a caller can delete
// only the account its token names. A false result from the store means there was nothing to
// delete.
http::Response IdentityHandler::deleteAccount(const http::Request& request) const {
  auto account = requestAccount(*ctx_, request);
  if (auto* refusal = std::get_if<http::Response>(&account)) return std::move(*refusal);
  auto deleted = ctx_->accounts->deleteUser(std::get<std::string>(account));
  if (!deleted) return internalError(deleted.error());
  if (!deleted.value()) return authError(400, "USER_NOT_FOUND");
  return ok({{"kind", "identitytoolkit#DeleteAccountResponse"}});
}

// Reads a form body, unlike the JSON operations. The token leads to a stored record, the record to
// its user, and each step can fail on its own: an unknown token and a deleted account get
// different codes.
http::Response IdentityHandler::refresh(const http::Request& request) const {
  FormFields form = parseForm(request.body);
  auto grant = formValue(form, "grant_type");
  if (!grant || grant->empty()) return authError(400, "MISSING_GRANT_TYPE");
  if (*grant != "refresh_token") return authError(400, "INVALID_GRANT_TYPE");
  auto token = formValue(form, "refresh_token");
  if (!token || token->empty()) return authError(400, "MISSING_REFRESH_TOKEN");
  auto record = ctx_->accounts->refreshToken(*token);
  if (!record) return internalError(record.error());
  if (!record.value()) return authError(400, "INVALID_REFRESH_TOKEN");
  auto user = ctx_->accounts->user(record.value()->localId);
  if (!user) return internalError(user.error());
  if (!user.value()) return authError(400, "USER_NOT_FOUND");
  std::string idToken =
      mintFirebaseIdToken(ctx_->key, ctx_->projectId, *user.value(), record.value()->authTime, ctx_->clock());
  // The caller gets its own refresh token back unchanged, and the same new ID token fills both
  // access_token and id_token.
  return ok({{"access_token", idToken},
             {"expires_in", std::to_string(kIdTokenLifetime)},
             {"token_type", "Bearer"},
             {"refresh_token", *token},
             {"id_token", idToken},
             {"user_id", user.value()->localId},
             {"project_id", ctx_->projectId}});
}

}  // namespace lc::auth
