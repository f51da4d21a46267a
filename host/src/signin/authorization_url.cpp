#include "authorization_url.hpp"

namespace mb::signin {

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                            (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' || b == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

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
  url += request.code_challenge;
  url += "&code_challenge_method=S256";
  url += "&state=";
  url += request.state;
  url += "&prompt=select_account";
  return url;
}

}  // namespace mb::signin
