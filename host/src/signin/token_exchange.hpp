// Exchanging the authorization code for tokens at the token endpoint: the
// form and the reading of the answer here, the request itself with libcurl
// (token_exchange_curl.cpp) or WinHTTP (token_exchange_win32.cpp), under
// the same rules: the endpoint checked by check_endpoint, TLS verified, no
// redirects followed, no proxy for loopback, one time limit for the whole
// request, the answer capped.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "google_login.hpp"
#include "result.hpp"

namespace mb::signin {

// A token response is a few kilobytes; anything far larger is not one.
inline constexpr std::size_t kMaxTokenResponseBytes = 1 << 20;

struct TokenRequest {
  std::string_view code;
  std::string_view client_id;
  std::string_view client_secret;
  std::string_view redirect_uri;
  std::string_view code_verifier;
};

// The x-www-form-urlencoded body: code, client_id, client_secret,
// redirect_uri, grant_type=authorization_code, code_verifier, in that order.
std::string token_form_body(const TokenRequest& request);

// Reads the token endpoint's JSON answer. Errors: the parser's text, or
// "Google did not return an id_token.".
Result<GoogleTokens> parse_token_response(std::string_view body);

// The error of an answer with an HTTP status of 400 or more (libcurl's own
// words, so both platforms say the same).
std::string http_status_error(long status);

// POSTs the form to `token_url` (checked by check_endpoint) and parses the
// answer. Transport failures end with the HTTP client's error text, an
// answer over kMaxTokenResponseBytes with "The token response was too
// large.", and HTTP statuses of 400 or more with http_status_error.
Result<GoogleTokens> exchange_code(std::string_view token_url, const TokenRequest& request,
                                   std::chrono::milliseconds timeout);

}  // namespace mb::signin
