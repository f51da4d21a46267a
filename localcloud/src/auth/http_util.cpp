/*
 * Decodes a request's path, turning a failed decode into an empty path.
 */
#include "auth/http_util.hpp"

#include "auth/form.hpp"
#include "http/url.hpp"


namespace lc::auth {


std::string decodedPath(const http::Request& request) {
  return http::percent_decode(request.path).value_or(std::string());
}

}  // namespace lc::auth
