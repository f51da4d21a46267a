/*
 * Builds the consent-page address by string appending; the endpoint must not bring a query of its
 * own, as the first parameter starts with '?'.
 */
#include "authorization_url.hpp"

namespace mb::signin {

std::string authorization_url(std::string_view endpoint, const AuthorizationRequest& request) {
  std::string url(endpoint);
  url += "?client_id=";
  url += percent_encode(request.client_id);
  url += "&redirect_uri=";
  url += percent_encode(request.redirect_uri);
  url += "&response_type=code";
  url += "&scope=";
  url += percent_encode("openid email profile");
  url += "&code_challenge=";
  // This and the state go in unencoded, so both must already be URL-safe.
  url += request.code_challenge;
  url += "&code_challenge_method=S256";
  url += "&state=";
  url += request.state;
  url += "&prompt=select_account";
  return url;
}

}  // namespace mb::signin
