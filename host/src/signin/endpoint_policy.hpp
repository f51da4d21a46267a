// Which OAuth endpoint URLs the sign-in accepts: https anywhere, plain http
// only to a loopback host (the local cloud), never anything else.
#pragma once

#include <string>
#include <string_view>

#include "result.hpp"

namespace mb::signin {

struct EndpointInfo {
  bool loopback_http = false;  // true for http://<loopback>..., false for https
};

// Checks one endpoint URL; the error names what is wrong with it.
Result<EndpointInfo> check_endpoint(std::string_view url);

}  // namespace mb::signin
