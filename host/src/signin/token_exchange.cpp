/*
 * Builds the form sent to the token endpoint and reads the JSON that comes back, without doing any
 * network work. The request only borrows its strings, while the returned tokens own theirs, so the
 * response text can be discarded after parsing.
 */
#include "token_exchange.hpp"

#include <nlohmann/json.hpp>

#include "authorization_url.hpp"

namespace mb::signin {
namespace {

void append_field(std::string& body, std::string_view name, std::string_view value) {
  // The first field finds the body empty and gets no separator. Names are written as they are, so
  // they must need no encoding; only values are encoded.
  if (!body.empty()) body += '&';
  body += name;
  body += '=';
  body += percent_encode(value);
}

}  // namespace

std::string token_form_body(const TokenRequest& request) {
  std::string body;
  append_field(body, "code", request.code);
  append_field(body, "client_id", request.client_id);
  append_field(body, "client_secret", request.client_secret);
  append_field(body, "redirect_uri", request.redirect_uri);
  append_field(body, "grant_type", "authorization_code");
  append_field(body, "code_verifier", request.code_verifier);
  return body;
}

Result<GoogleTokens> parse_token_response(std::string_view body) {
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return Error{e.what()};
  }
  // JSON that parses but is not an object, such as a list, is reported as a missing id_token.
  const auto id_token = json.is_object() ? json.find("id_token") : json.end();
  if (id_token == json.end() || !id_token->is_string()) {
    return Error{"Google did not return an id_token."};
  }
  GoogleTokens tokens;
  tokens.id_token = id_token->get<std::string>();
  // The access token is optional: when it is absent or not a string the field keeps its default
  // and the sign-in goes on.
  if (const auto access = json.find("access_token"); access != json.end() && access->is_string()) {
    tokens.access_token = access->get<std::string>();
  }
  return tokens;
}

std::string http_status_error(long status) { return "The requested URL returned error: " + std::to_string(status); }

}  // namespace mb::signin
