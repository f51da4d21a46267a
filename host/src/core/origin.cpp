#include "core/origin.hpp"

#include <algorithm>
#include <cctype>

namespace mb::host {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // non-ASCII byte in a signed char would give.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::string origin_of(std::string_view url) {
  const std::size_t colon = url.find(':');
  // A colon at position 0 is refused here, so scheme[0] below exists.
  if (colon == std::string_view::npos || colon == 0) return "null";
  const std::string scheme = lower(url.substr(0, colon));
  const bool scheme_ok = std::isalpha(static_cast<unsigned char>(scheme[0])) &&
                         std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
                           return std::isalnum(c) || c == '+' || c == '-' || c == '.';
                         });
  if (!scheme_ok) return "null";
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return "null";
  rest.remove_prefix(2);
  // A backslash ends the authority just as a slash does. With no delimiter, find_first_of gives
  // npos and substr keeps the whole rest.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  // The last '@' counts, so "a@b@host" leaves "host".
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  // Host: a bracketed IPv6 literal, or a name without colons; anything
  // else (spaces, non-ASCII, stray brackets) is not a host an engine keeps.
  std::string_view host;
  std::string_view after_host;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return "null";
    host = authority.substr(0, close + 1);
    after_host = authority.substr(close + 1);
    // The host holds at least "[]", so stepping in one character from each end is a valid range.
    const bool literal_ok = std::all_of(host.begin() + 1, host.end() - 1, [](unsigned char c) {
      return std::isxdigit(c) || c == ':' || c == '.';
    });
    if (!literal_ok) return "null";
  } else {
    const std::size_t colon_at = authority.find(':');
    host = authority.substr(0, colon_at);
    after_host = colon_at == std::string_view::npos ? std::string_view{} : authority.substr(colon_at);
    const bool name_ok = std::all_of(host.begin(), host.end(), [](unsigned char c) {
      return std::isalnum(c) || std::string_view("-._~!$&'()*+,;=%").find(static_cast<char>(c)) != std::string_view::npos;
    });
    if (!name_ok) return "null";
  }
  // Only the bracketed form can fail here, as in "[::1]x"; the other branch cuts at the colon
  // itself.
  if (!after_host.empty() && after_host.front() != ':') return "null";
  std::string_view port = after_host.empty() ? after_host : after_host.substr(1);
  if (host.empty()) return "null";
  if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) return "null";
  while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
  if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443")) port = {};
  std::string out = scheme + "://" + lower(host);
  if (!port.empty()) out += ":" + std::string(port);
  return out;
}

}  // namespace mb::host
