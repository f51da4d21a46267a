// One call that assembles sign-in for the server's composition:
//
//   lc::auth::AuthOptions options;           // defaults suit a local run
//   options.dataDir = "/path/to/data";        // or leave empty for --memory
//   options.serverOrigins = {"http://127.0.0.1:8080", "http://localhost:8080"};
//   auto services = lc::auth::makeAuthServices(options);
//   if (!services) { print services.error(); exit }
//   handlers: services->handle(request) → std::optional<Response>
//   Firestore: services->verifier, services->policy
//
// Command-line options (applyAuthFlag parses them; authFlagsHelp lists them):
//   --oauth-client ID:SECRET          the desktop client (loopback redirects)
//   --oauth-browser-client ID[:SECRET] the browser client (allowed origins only)
//   --oauth-origin ORIGIN             one more origin the browser client may
//                                     return to (repeatable); the server's own
//                                     origins and mossbright://app are allowed
//   --oauth-issuer TEXT               "iss" of the ID tokens the OAuth endpoint signs
//   --open-access                     allow every Firestore operation (protocol
//                                     tests only; tokens are still verified)
//   --account-passwords               accounts get a password, asked in the chooser
#pragma once

#include "auth/clock.hpp"
#include "auth/oauth_clients.hpp"
#include "auth/result.hpp"
#include "http/message.hpp"
#include "security/access.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lc::auth {

struct AuthOptions {
  std::string projectId = "demo-mossbright";
  // Folder for auth.db and the signing key; empty keeps everything in memory.
  std::string dataDir;

  std::string desktopClientId =
      "100000000001-localclouddesktopclient000000000.apps.googleusercontent.com";
  std::string desktopClientSecret = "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";
  std::string browserClientId =
      "100000000002-localcloudbrowserclient000000000.apps.googleusercontent.com";
  // Browser pages cannot keep a secret: by default they prove themselves with PKCE alone.
  std::string browserClientSecret;
  // Origins the browser client may be sent back to, besides serverOrigins.
  std::vector<std::string> browserOrigins = {"mossbright://app"};
  // The server's own origins, e.g. "http://127.0.0.1:8080"; set by the composition.
  std::vector<std::string> serverOrigins;

  std::string oauthIssuer = "https://accounts.localcloud.invalid";
  // A rules file to enforce instead of the built-in firebase/firestore.rules.
  std::string rulesFile;
  // Replaces the access rules with "allow everything".
  bool openAccess = false;
  // Accounts are created with a password that the chooser asks for.
  bool accountPasswords = false;
  Clock clock = systemClock();
};

using Handler = std::function<std::optional<http::Response>(const http::Request&)>;

struct Services {
  Handler handle;  // OAuth pages and Auth endpoints; nullopt for other paths
  std::shared_ptr<security::TokenVerifier> verifier;
  std::shared_ptr<security::AccessPolicy> policy;
};

Result<Services> makeAuthServices(const AuthOptions& options);

// Removes the options above (with their values) from `args` and applies
// them; fails with the first option it refused.
Result<Done> takeAuthFlags(std::vector<std::string>& args, AuthOptions& options);
// Applies one option that takes a value; fails with what was wrong with it.
Result<Done> applyAuthFlag(AuthOptions& options, std::string_view flag, std::string_view value);
// Lines for --help.
const char* authFlagsHelp();

}  // namespace lc::auth
