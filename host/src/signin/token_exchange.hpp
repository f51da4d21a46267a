// Exchanging the authorization code for tokens at the token endpoint.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "google_login.hpp"
#include "result.hpp"

namespace mb::signin {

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

// POSTs the form to `token_url` (checked by check_endpoint) and parses the
// answer. Transport failures and HTTP statuses of 400 or more end with the
// HTTP client's error text.
Result<GoogleTokens> exchange_code(std::string_view token_url, const TokenRequest& request,
                                   std::chrono::milliseconds timeout);

}  // namespace mb::signin
