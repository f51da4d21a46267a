/*
 * Decides from the Host and Origin headers whether a request may go on and which CORS headers its
 * answer gets. The listed names and origins are lowercased once in the constructor and incoming
 * values on each check, so list lookups are exact string matches. refusal and grant_cors both
 * check the host before the origin, because origin_allowed takes the host it is given as genuine.
 */
#include "http/origin_policy.hpp"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <cctype>

namespace lc::http {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The host part of a Host header value ("[::1]:80" -> "::1", "a:80" -> "a").
std::string host_name_of(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    // An unclosed bracket yields an empty name, which is_loopback_host refuses.
    if (close == std::string_view::npos) return {};
    return lower(host.substr(1, close - 1));
  }
  const size_t colon = host.rfind(':');
  return lower(colon == std::string_view::npos ? host : host.substr(0, colon));
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

bool is_loopback_address(const std::string& address) {
  boost::system::error_code ec;
  auto a = boost::asio::ip::make_address(address, ec);
  return !ec && a.is_loopback();
}

bool is_loopback_host(std::string_view host) {
  const std::string name = host_name_of(host);
  if (name.empty()) return false;
  // ".localhost" has 10 characters, so the size test demands a label before it: "a.localhost"
  // passes.
  if (name == "localhost" || (name.size() > 10 && name.ends_with(".localhost"))) return true;
  return is_loopback_address(name);
}

OriginPolicy::OriginPolicy(OriginRules rules) : rules_(std::move(rules)) {
  for (auto& origin : rules_.allowed) origin = lower(origin);
  for (auto& name : rules_.public_names) name = lower(name);
}

// The port is cut off before comparing, so public_names entries carry none.
bool OriginPolicy::host_allowed(std::string_view host) const {
  return is_loopback_host(host) || contains(rules_.public_names, host_name_of(host));
}

bool OriginPolicy::origin_allowed(std::string_view origin_header, std::string_view host, const Listening& at) const {
  const std::string origin = lower(origin_header);
  const std::string scheme = at.tls ? "https://" : "http://";
  // Without TLS, Host localhost:8080 matches an http origin on localhost:8080. A rebound page
  // would match too, as it sends its own name in both headers, hence the host check beforehand.
  if (origin == scheme + lower(host)) return true;  // the page's own origin
  if (contains(rules_.allowed, origin)) return true;
  if (rules_.any_loopback_origin && origin.starts_with("http://") && is_loopback_host(origin.substr(7))) return true;
  if (rules_.own_loopback_aliases && at.port != 0) {
    const std::string port = ":" + std::to_string(at.port);
    for (const char* alias : {"127.0.0.1", "localhost", "[::1]"}) {
      if (origin == scheme + alias + port) return true;
    }
  }
  return false;
}

std::optional<Refusal> OriginPolicy::refusal(const Request& request, const Listening& at) const {
  auto host = request.header("Host");
  if (!host) return Refusal{400, "INVALID_ARGUMENT", "Missing Host header."};
  if (!host_allowed(*host)) {
    return Refusal{403, "PERMISSION_DENIED",
                   at.loopback ? "This server only answers requests addressed to a loopback host name."
                               : "This server does not answer requests for that host name."};
  }
  // A request without an Origin passes, as clients other than browsers usually send none.
  if (auto origin = request.header("Origin"); origin && !origin_allowed(*origin, *host, at))
    return Refusal{403, "PERMISSION_DENIED", "Requests from this origin are not allowed."};
  return std::nullopt;
}

Response OriginPolicy::preflight(const Request& request) const {
  Response r{204, {}, {}};
  r.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
  // The asked names are echoed because "*" is not a wildcard for requests with credentials.
  if (auto asked = request.header("Access-Control-Request-Headers"))
    r.headers.emplace_back("Access-Control-Allow-Headers", std::string(*asked));
  if (auto pna = request.header("Access-Control-Request-Private-Network");
      pna && *pna == "true" && rules_.allow_private_network)
    r.headers.emplace_back("Access-Control-Allow-Private-Network", "true");
  r.headers.emplace_back("Access-Control-Max-Age", "3600");
  return r;
}

void OriginPolicy::grant_cors(const std::optional<std::string>& origin, const std::optional<std::string>& host,
                              const Listening& at, Headers& headers) const {
  if (!origin || !host || !host_allowed(*host) || !origin_allowed(*origin, *host, at)) return;
  // Browsers compare this with the page's origin and refuse "*" with credentials, so the received
  // value goes back unchanged.
  headers.emplace_back("Access-Control-Allow-Origin", *origin);
  headers.emplace_back("Access-Control-Allow-Credentials", "true");
  headers.emplace_back("Access-Control-Expose-Headers", "X-HTTP-Session-Id");
  // Keeps a cache from handing one origin's answer to another.
  headers.emplace_back("Vary", "Origin");
}

}  // namespace lc::http
