/*
 * Decides where a sign-in may send the browser back to, and holds the registered clients.
 * redirectAllowed applies the loopback rule to desktop clients, and an exact origin plus return
 * path to browser clients. Comparisons are on the text as given, without normalising case or
 * default ports.
 */
#include "auth/oauth_clients.hpp"

#include <algorithm>
#include <cctype>

namespace lc::auth {

namespace {

bool validPort(std::string_view digits) {
  // Five digits at most keeps std::stoi within int. "080" and "0" fail on the leading zero, and
  // "99999" fails the range test.
  if (digits.empty() || digits.size() > 5) return false;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  if (digits.front() == '0') return false;
  int port = std::stoi(std::string(digits));
  return port >= 1 && port <= 65535;
}

// A path may follow the authority; query, fragment, backslashes, control
// characters and spaces are refused to keep appending "?code=" unambiguous.
bool validPath(std::string_view rest) {
  if (rest.empty()) return true;
  if (rest.front() != '/') return false;
  return std::none_of(rest.begin(), rest.end(), [](char c) {
    // Without the cast, bytes from 0x80 up could be negative as char and be refused as control
    // characters.
    auto u = static_cast<unsigned char>(c);
    return c == '?' || c == '#' || c == '\\' || u <= 0x20 || u == 0x7F;
  });
}

}  // namespace

bool isLoopbackRedirect(std::string_view uri) {
  constexpr std::string_view kScheme = "http://";
  if (uri.substr(0, kScheme.size()) != kScheme) return false;
  std::string_view rest = uri.substr(kScheme.size());
  // Each host ends with its colon, so a port is mandatory and a longer host name with the same
  // beginning does not match. "localhost:8080/cb" splits into port "8080" and path "/cb".
  for (std::string_view host : {std::string_view("127.0.0.1:"), std::string_view("localhost:"),
                                std::string_view("[::1]:")}) {
    if (rest.substr(0, host.size()) != host) continue;
    std::string_view after = rest.substr(host.size());
    auto slash = after.find('/');
    std::string_view port = after.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? std::string_view{} : after.substr(slash);
    return validPort(port) && validPath(path);
  }
  return false;
}

std::string originOf(std::string_view uri) {
  auto colon = uri.find("://");
  if (colon == std::string_view::npos || colon == 0) return {};
  for (char c : uri.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  }
  auto end = uri.find_first_of("/?#", colon + 3);
  std::string_view authority = uri.substr(colon + 3, end == std::string_view::npos ? end : end - colon - 3);
  if (authority.empty() || authority.find('@') != std::string_view::npos) return {};
  return std::string(uri.substr(0, colon + 3 + authority.size()));
}

bool redirectAllowed(const OAuthClient& client, std::string_view uri) {
  if (client.kind == ClientKind::Desktop) return isLoopbackRedirect(uri);
  std::string origin = originOf(uri);
  // The origin is a prefix of the URI, so the remainder must equal returnPath exactly; an added
  // query or a missing final slash is refused.
  if (origin.empty() || uri.substr(origin.size()) != client.returnPath) return false;
  return std::find(client.allowedOrigins.begin(), client.allowedOrigins.end(), origin) !=
         client.allowedOrigins.end();
}

const OAuthClient* ClientRegistry::find(std::string_view id) const {
  // The pointer refers into clients_, so it must not outlive the registry.
  for (const auto& c : clients_) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

std::vector<std::string> ClientRegistry::ids() const {
  std::vector<std::string> out;
  for (const auto& c : clients_) out.push_back(c.id);
  return out;
}

}  // namespace lc::auth
