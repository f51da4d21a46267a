// No password accounts: the build without scrypt (Windows). The option that
// would turn them on is refused at start (services.cpp), so nothing here is
// reached; should it be, no hash is made and none matches.
#include "auth/password.hpp"

namespace lc::auth {

bool accountPasswordsAvailable() { return false; }

std::string hashPassword(std::string_view) { return {}; }

bool passwordMatches(std::string_view, std::string_view) { return false; }

}  // namespace lc::auth
