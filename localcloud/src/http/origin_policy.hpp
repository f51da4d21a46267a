// Which requests the server answers by their Host and Origin headers, and
// the CORS it grants. Any local process and any web page can reach a
// loopback port, so a Host that is not a loopback or public name (DNS
// rebinding) and an Origin that is not trusted are refused before a route
// sees the request, and CORS goes only to trusted origins. The server asks
// this policy; it holds no sockets and is a pure function of its rules, where
// the server listens and the request.
#pragma once

#include "http/message.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lc::http {

// Which browser pages may call the server. A page's own origin (the Origin
// naming the same host and port the request was sent to) is always allowed.
struct OriginRules {
  std::vector<std::string> allowed;  // exact origins, e.g. "http://127.0.0.1:5173" (compared without case)
  // Pages the server serves itself: its loopback aliases (127.0.0.1,
  // localhost, [::1]) on the bound port count as its own origin.
  bool own_loopback_aliases = false;
  bool allow_private_network = false;
  // Test setups: any http origin on a loopback host is allowed.
  bool any_loopback_origin = false;
  // Host names accepted besides loopback ones (needed to bind beyond loopback).
  std::vector<std::string> public_names;
};

// Where the server listens, as far as origins are concerned.
struct Listening {
  bool tls = false;
  uint16_t port = 0;     // 0 until bound
  bool loopback = true;  // bound to a loopback address
};

// Why a request is turned away before any route sees it.
struct Refusal {
  int status;
  const char* code;  // the Google status name, e.g. "PERMISSION_DENIED"
  const char* message;
};

class OriginPolicy {
 public:
  explicit OriginPolicy(OriginRules rules);

  // The Host header names this machine's loopback interface or a public name.
  bool host_allowed(std::string_view host) const;
  // A page of `origin` may call the server through `host`.
  bool origin_allowed(std::string_view origin, std::string_view host, const Listening& at) const;
  // The refusal of a request without a Host, for another host, or from an
  // untrusted origin; nullopt when it may go on.
  std::optional<Refusal> refusal(const Request& request, const Listening& at) const;
  // The answer to a CORS preflight (OPTIONS) that passed refusal().
  Response preflight(const Request& request) const;
  // Adds the CORS headers of a response: only for a trusted origin on an
  // accepted host, so other pages cannot even read a refusal.
  void grant_cors(const std::optional<std::string>& origin, const std::optional<std::string>& host,
                  const Listening& at, Headers& headers) const;

 private:
  OriginRules rules_;
};

// Whether a Host header names this machine's loopback interface.
bool is_loopback_host(std::string_view host_header);
// Whether a bind address is a loopback address.
bool is_loopback_address(const std::string& address);

}  // namespace lc::http
