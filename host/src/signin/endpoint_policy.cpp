/*
 * Splits an endpoint URL by hand into scheme, host, port and target, and refuses it at the first
 * part that does not fit. The character helpers feed the host and scheme checks, which run before
 * anything is stored in the result. The scheme rule comes last because plain http depends on the
 * parsed, lower-cased host.
 */
#include "endpoint_policy.hpp"

#include <charconv>
#include <optional>

namespace mb::signin {
namespace {

// ASCII only, so the result does not change with the process locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool valid_scheme(std::string_view scheme) {
  if (scheme.empty() || !is_alpha(scheme.front())) return false;
  for (const char c : scheme) {
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// A host name or dotted address: letters, digits, '.', '-' and '_' only.
bool valid_name(std::string_view host) {
  if (host.empty()) return false;
  for (const char c : host) {
    if (!is_alpha(c) && !is_digit(c) && c != '.' && c != '-' && c != '_') return false;
  }
  return true;
}

// "[...]" holding hex digits, ':' and '.' (an IPv4 tail), at least one ':'.
bool valid_ipv6_literal(std::string_view host) {
  // Four characters is the shortest form that can pass, "[::]".
  if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
  const std::string_view inside = host.substr(1, host.size() - 2);
  if (inside.find(':') == std::string_view::npos) return false;
  for (const char c : inside) {
    if (!is_hex(c) && c != ':' && c != '.') return false;
  }
  return true;
}

// The first number of a dotted-quad IPv4 address written the plain way
// (four decimal numbers up to 255, no leading zeros), or nullopt.
std::optional<int> ipv4_first_octet(std::string_view host) {
  int first = -1;
  for (int part = 0; part < 4; ++part) {
    const std::size_t dot = host.find('.');
    // Parts 0 to 2 need a dot after them and part 3 must have none. "127.1" fails at part 1, and
    // "127.0.0.1.example.com" fails at part 3, so a name that merely starts like an address is not
    // taken for one.
    if ((part < 3) != (dot != std::string_view::npos)) return std::nullopt;  // three dots, no more
    const std::string_view number = host.substr(0, dot);
    // Leading zeros are refused because some address parsers read them as octal: "010" would be 10
    // here but 8 there.
    if (number.empty() || number.size() > 3 || (number.size() > 1 && number.front() == '0')) return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size() || value > 255) return std::nullopt;
    if (part == 0) first = value;
    if (dot != std::string_view::npos) host.remove_prefix(dot + 1);
  }
  return first;
}

bool is_loopback_host(const std::string& host) {
  if (host == "localhost" || host == "[::1]") return true;
  const auto first = ipv4_first_octet(host);
  return first && *first == 127;
}

}  // namespace

Result<EndpointInfo> check_endpoint(std::string_view url) {
  // Bounds how much of the input an error message can repeat.
  const std::string text(url.substr(0, 300));
  const Error invalid{"The sign-in endpoint is not a valid URL: " + text};
  if (url.size() > kMaxEndpointUrlBytes) return invalid;
  for (const char c : url) {
    // Where char is signed, bytes from 0x80 up are negative and would count as control characters
    // without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '\\') return invalid;
  }

  const std::size_t separator = url.find("://");
  if (separator == std::string_view::npos || !valid_scheme(url.substr(0, separator))) return invalid;
  const std::string scheme = lowered(url.substr(0, separator));
  const std::string_view rest = url.substr(separator + 3);
  const std::size_t authority_end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, authority_end);
  // substr throws when its start is past the end, so a URL that stops after the host needs its own
  // case.
  std::string_view tail = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  if (authority.find('@') != std::string_view::npos) return invalid;  // a user name

  // Host, then an optional ":port" (an IPv6 host has colons of its own).
  std::string_view host = authority;
  std::string_view port_text;
  bool has_port = false;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return invalid;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return invalid;
      has_port = true;
      port_text = after.substr(1);
    }
    if (!valid_ipv6_literal(host)) return invalid;
  } else {
    // With several colons the last one splits, leaving a colon in the host that valid_name
    // refuses. An IPv6 address without brackets therefore fails.
    if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      has_port = true;
      port_text = authority.substr(colon + 1);
    }
    if (!valid_name(host)) return invalid;
  }

  EndpointInfo info;
  info.host = lowered(host);
  if (has_port) {
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // from_chars stops quietly at the first non-digit, so "80x" is caught only by comparing the
    // end pointer. A colon with nothing after it is an error, not a request for the default port.
    if (port_text.empty() || port_text.size() > 5 || ec != std::errc() || end != port_text.data() + port_text.size() ||
        port == 0 || port > 65535) {
      return invalid;
    }
    info.port = static_cast<std::uint16_t>(port);
  }
  if (const std::size_t fragment = tail.find('#'); fragment != std::string_view::npos) tail = tail.substr(0, fragment);
  info.target = tail.starts_with('/') ? std::string(tail) : "/" + std::string(tail);

  if (scheme == "https") {
    if (!has_port) info.port = 443;
    return info;
  }
  if (scheme == "http" && is_loopback_host(info.host)) {
    info.loopback_http = true;
    if (!has_port) info.port = 80;
    return info;
  }
  return Error{"The sign-in endpoint must use https (plain http only on loopback): " + text};
}

}  // namespace mb::signin
