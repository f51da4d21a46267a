// Everything sign-in remembers, in SQLite: the local Google accounts shown
// by the account chooser, the Firebase accounts linked to them, and the
// refresh tokens (stored only as SHA-256 digests). A path of ":memory:"
// keeps it all in memory for --memory runs and tests.
#pragma once

#include "auth/result.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace lc::auth {

struct GoogleAccount {
  std::string sub;  // stable id of the account, like Google's numeric "sub"
  std::string email;
  std::string name;
  std::int64_t createdAtMs = 0;
  std::string passwordHash;  // empty: the account has no password
};

// The refusal createGoogleAccount gives when the address is in use; any
// other failure is internal.
inline constexpr const char* kEmailTaken = "An account with that e-mail address already exists.";

struct UserRecord {
  std::string localId;  // the Firebase uid
  std::string googleSub;
  std::string email;
  std::string displayName;
  std::int64_t createdAtMs = 0;
  std::int64_t lastLoginAtMs = 0;
};

struct RefreshRecord {
  std::string localId;
  std::int64_t authTime = 0;  // seconds; the sign-in that started this session
};

class AccountStore {
 public:
  static Result<std::shared_ptr<AccountStore>> open(const std::string& path);
  ~AccountStore();
  AccountStore(const AccountStore&) = delete;
  AccountStore& operator=(const AccountStore&) = delete;

  Result<std::vector<GoogleAccount>> googleAccounts();
  Result<std::optional<GoogleAccount>> googleAccount(const std::string& sub);
  Result<std::optional<GoogleAccount>> googleAccountByEmail(const std::string& email);
  // Refuses an e-mail address that another local account already uses.
  Result<GoogleAccount> createGoogleAccount(const std::string& name, const std::string& email,
                                            std::int64_t nowMs, const std::string& passwordHash = {});

  struct SignIn {
    UserRecord user;
    bool isNewUser = false;
  };
  // Finds the Firebase account linked to a Google account, or makes one;
  // records the login time and the latest e-mail and name from Google.
  Result<SignIn> signInWithGoogle(const std::string& sub, const std::string& email,
                                  const std::string& name, std::int64_t nowMs);
  Result<std::optional<UserRecord>> user(const std::string& localId);
  // Deletes the account and every refresh token of it.
  Result<bool> deleteUser(const std::string& localId);

  // Returns the new opaque refresh token; only its digest is stored.
  Result<std::string> issueRefreshToken(const std::string& localId, std::int64_t authTime);
  Result<std::optional<RefreshRecord>> refreshToken(const std::string& token);

 private:
  explicit AccountStore(sqlite3* db) : db_(db) {}
  sqlite3* db_;
  std::mutex mutex_;
};

// `length` characters drawn uniformly from A-Z a-z 0-9.
std::string randomAlnum(std::size_t length);

}  // namespace lc::auth
