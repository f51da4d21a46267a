// Which OAuth endpoint URLs the sign-in accepts: https anywhere, plain http
// only to a loopback host (the local cloud), never anything else.
//
// The URL is read here once, strictly, and the parts this returns are what
// the token request connects to on Windows, so no second reader can take
// the same text to mean another host. Only plain absolute URLs pass: no
// user name, no backslash, blank, control character or escape in the host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "result.hpp"

namespace mb::signin {

inline constexpr std::size_t kMaxEndpointUrlBytes = 8192;

struct EndpointInfo {
  bool loopback_http = false;  // true for http://<loopback>..., false for https
  std::string host;            // lower case: a name, a dotted IPv4 address, or [an IPv6 address]
  std::uint16_t port = 0;      // as written, or the scheme's default
  std::string target;          // path and query ("/" when there is no path), without the fragment
};

// Checks one endpoint URL; the error names what is wrong with it.
Result<EndpointInfo> check_endpoint(std::string_view url);

}  // namespace mb::signin
