// The consent-page URL the browser is sent to.
#pragma once

#include <string>
#include <string_view>

#include "shared/percent.hpp"

namespace mb::signin {

using url::percent_encode;

struct AuthorizationRequest {
  std::string_view client_id;
  std::string_view redirect_uri;
  std::string_view code_challenge;
  std::string_view state;
};

// endpoint?client_id=..&redirect_uri=..&response_type=code&scope=openid%20email%20profile
//   &code_challenge=..&code_challenge_method=S256&state=..&prompt=select_account
std::string authorization_url(std::string_view endpoint, const AuthorizationRequest& request);

}  // namespace mb::signin
