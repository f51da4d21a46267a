#include "auth/services.hpp"

#include "auth/account_store.hpp"
#include "auth/context.hpp"
#include "auth/crypto.hpp"
#include "auth/identity_handler.hpp"
#include "auth/oauth_handler.hpp"
#include "auth/password.hpp"
#include "auth/tokens.hpp"
#include "common/data_files.hpp"
#include "rules/rules_policy.hpp"

namespace lc::auth {

namespace {
constexpr const char* kNoAccountPasswords =
    "--account-passwords: password accounts are available on the Linux class server only, not in this build";

std::pair<std::string, std::string> splitPair(std::string_view value) {
  auto colon = value.find(':');
  if (colon == std::string_view::npos) return {std::string(value), {}};
  return {std::string(value.substr(0, colon)), std::string(value.substr(colon + 1))};
}
}  // namespace

Result<Services> makeAuthServices(const AuthOptions& options) {
  if (options.projectId.empty()) return fail("the project id is empty");
  std::string dbPath = options.dataDir.empty() ? ":memory:" : options.dataDir + "/" + data_files::kAuthDatabase;
  auto store = AccountStore::open(dbPath);
  if (!store) return fail(store.error());
  auto key = options.dataDir.empty() ? SigningKey::generate()
                                     : SigningKey::loadOrCreate(options.dataDir + "/" + data_files::kSigningKey);
  if (!key) return fail(key.error());

  std::vector<std::string> origins = options.serverOrigins;
  origins.insert(origins.end(), options.browserOrigins.begin(), options.browserOrigins.end());
  std::vector<OAuthClient> clients;
  if (!options.desktopClientId.empty()) {
    clients.push_back({options.desktopClientId, options.desktopClientSecret, ClientKind::Desktop, {}, {}});
  }
  if (!options.browserClientId.empty()) {
    clients.push_back({options.browserClientId, options.browserClientSecret, ClientKind::Browser, origins, "/auth-bridge/"});
  }
  if (clients.size() == 2 && clients[0].id == clients[1].id) {
    return fail("the desktop and browser OAuth clients need different ids");
  }

  auto ctx = std::make_shared<AuthContext>(options.projectId, options.oauthIssuer, key.value(),
                                           options.clock, ClientRegistry(std::move(clients)),
                                           std::move(store).value());
  ctx->accountPasswords = options.accountPasswords;
  auto identity = std::make_shared<IdentityHandler>(ctx);
  auto oauth = std::make_shared<OAuthHandler>(ctx);
  Services services;
  services.handle = [identity, oauth](const http::Request& request) -> std::optional<http::Response> {
    if (auto r = identity->handle(request)) return r;
    return oauth->handle(request);
  };
  services.verifier =
      std::make_shared<FirebaseTokenVerifier>(key.value(), options.projectId, options.clock, ctx->accounts);
  if (options.openAccess) {
    services.policy = std::make_shared<security::AllowAll>();
  } else {
    // A rules file is enforced whole or refused at start, never in part.
    std::string error;
    services.policy = options.rulesFile.empty() ? rules::RulesPolicy::product(error)
                                                : rules::RulesPolicy::from_file(options.rulesFile, error);
    if (!services.policy) return fail("the access rules are refused: " + error);
  }
  return services;
}

Result<Done> takeAuthFlags(std::vector<std::string>& args, AuthOptions& options) {
  std::vector<std::string> rest;
  std::string error;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--open-access") {
      options.openAccess = true;
    } else if (a == "--account-passwords") {
      // Passwords belong to the class server, which runs on Linux.
      if (accountPasswordsAvailable()) options.accountPasswords = true;
      else if (error.empty()) error = kNoAccountPasswords;
    } else if (a == "--oauth-client" || a == "--oauth-browser-client" || a == "--oauth-origin" ||
               a == "--oauth-issuer" || a == "--rules") {
      if (i + 1 >= args.size()) {
        if (error.empty()) error = a + " needs a value";
        continue;
      }
      if (auto applied = applyAuthFlag(options, a, args[++i]); !applied && error.empty()) error = applied.error();
    } else {
      rest.push_back(a);
    }
  }
  args = std::move(rest);
  if (!error.empty()) return fail(error);
  return Done{};
}

Result<Done> applyAuthFlag(AuthOptions& options, std::string_view flag, std::string_view value) {
  if (flag == "--oauth-client") {
    auto [id, secret] = splitPair(value);
    if (id.empty() || secret.empty()) return fail("--oauth-client takes ID:SECRET");
    options.desktopClientId = id;
    options.desktopClientSecret = secret;
  } else if (flag == "--oauth-browser-client") {
    auto [id, secret] = splitPair(value);
    if (id.empty()) return fail("--oauth-browser-client takes ID or ID:SECRET");
    options.browserClientId = id;
    options.browserClientSecret = secret;
  } else if (flag == "--oauth-origin") {
    std::string origin = originOf(value);
    if (origin.empty() || origin != value) return fail("--oauth-origin takes an origin such as http://127.0.0.1:8080");
    options.browserOrigins.push_back(origin);
  } else if (flag == "--rules") {
    if (value.empty()) return fail("--rules takes a rules file");
    options.rulesFile = std::string(value);
  } else if (flag == "--oauth-issuer") {
    if (value.empty()) return fail("--oauth-issuer takes a non-empty text");
    options.oauthIssuer = std::string(value);
  } else {
    return fail("unknown option " + std::string(flag));
  }
  return Done{};
}

const char* authFlagsHelp() {
  static constexpr char kHelp[] =
      "  --oauth-client ID:SECRET         OAuth client of the desktop app (loopback redirects)\n"
      "                                   [default: the built-in local client]\n"
      "  --oauth-browser-client ID[:SECRET]  OAuth client of browser pages (no secret: PKCE only)\n"
      "  --oauth-origin ORIGIN            extra origin browser sign-in may return to (repeatable);\n"
      "                                   the server's own origins and mossbright://app are allowed\n"
      "  --oauth-issuer TEXT              issuer of the ID tokens the OAuth endpoint signs\n"
      "  --rules FILE                     access rules to enforce (Firestore's rules language)\n"
      "                                   [default: firebase/firestore.rules, built in]\n"
      "  --open-access                    allow every Firestore operation instead of the\n"
      "                                   access rules (protocol tests only)\n"
      "  --account-passwords              each account is created with a password that the\n"
      "                                   chooser asks for before signing in with it\n";
  // The last option is offered only where there are password accounts.
  static const std::string withoutPasswords(kHelp, std::string_view(kHelp).find("  --account-passwords"));
  return accountPasswordsAvailable() ? kHelp : withoutPasswords.c_str();
}

}  // namespace lc::auth
