// The OAuth clients this server knows and the redirect URIs each may use.
//
// A desktop client (the host's loopback sign-in) may only be sent back to
// http://127.0.0.1:<port>, http://localhost:<port> or http://[::1]:<port>,
// optionally with a path. A browser client may only be sent back to exactly
// its registered return page on one of its allowed origins (for example
// "http://127.0.0.1:8080/auth-bridge/" on the server's own origin).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lc::auth {

enum class ClientKind { Desktop, Browser };

struct OAuthClient {
  std::string id;
  std::string secret;  // empty: a public client that proves itself with PKCE alone
  ClientKind kind = ClientKind::Desktop;
  std::vector<std::string> allowedOrigins;  // Browser clients only, e.g. "http://127.0.0.1:8080"
  std::string returnPath = "/auth-bridge/";  // Browser clients only: the one page they return to
};

// True for "http://127.0.0.1:<port>[/path]", "http://localhost:<port>[/path]"
// and "http://[::1]:<port>[/path]" with a port of 1-65535 and no query,
// fragment or user info.
bool isLoopbackRedirect(std::string_view uri);

// The origin ("scheme://host[:port]") of an absolute URI, or empty when it has
// none we understand.
std::string originOf(std::string_view uri);

bool redirectAllowed(const OAuthClient& client, std::string_view uri);

class ClientRegistry {
 public:
  explicit ClientRegistry(std::vector<OAuthClient> clients) : clients_(std::move(clients)) {}
  const OAuthClient* find(std::string_view id) const;
  std::vector<std::string> ids() const;
  const std::vector<OAuthClient>& all() const { return clients_; }

 private:
  std::vector<OAuthClient> clients_;
};

}  // namespace lc::auth
