/*
 * Keeps accounts, users and refresh tokens in one SQLite connection, which open() prepares and the
 * destructor closes. Each method locks the store's mutex, runs its statements and reads rows
 * through the shared column readers. A sign-in first finds or makes the user for a Google account;
 * refresh tokens then refer to that user by its local id. A lookup that finds nothing succeeds
 * with an empty optional, so a failed Result from it means a database error.
 */
#include "auth/account_store.hpp"

#include "common/base64.hpp"
#include "auth/crypto.hpp"
#include "common/sqlite.hpp"

#include <sqlite3.h>

namespace lc::auth {

namespace {

using Stmt = sqlite::Statement;

// Run at every open, so each statement has to do nothing when its table or index is already there.
// The UNIQUE on email compares exact bytes; the check that ignores case is made in
// createGoogleAccount. The index serves deleteUser, which removes tokens by local_id.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS google_accounts(
  sub TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, name TEXT NOT NULL, created_at INTEGER NOT NULL,
  password_hash TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS users(
  local_id TEXT PRIMARY KEY, google_sub TEXT NOT NULL UNIQUE, email TEXT NOT NULL,
  display_name TEXT NOT NULL, created_at INTEGER NOT NULL, last_login_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS refresh_tokens(
  digest TEXT PRIMARY KEY, local_id TEXT NOT NULL, auth_time INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS refresh_tokens_by_user ON refresh_tokens(local_id);
)sql";

// Issuing and looking up a token both go through here. With another hash or encoding, the tokens
// already stored would no longer be found.
std::string digestOf(const std::string& token) { return base64url_encode(sha256(token)); }

// Reads columns by position: each SELECT that ends here must list sub, email, name, created_at,
// password_hash in this order.
GoogleAccount readAccount(const Stmt& s) { return {s.text(0), s.text(1), s.text(2), s.int64(3), s.text(4)}; }

// Also by position: local_id, google_sub, email, display_name, created_at, last_login_at.
UserRecord readUser(const Stmt& s) {
  return {s.text(0), s.text(1), s.text(2), s.text(3), s.int64(4), s.int64(5)};
}

}  // namespace

std::string randomAlnum(std::size_t length) {
  static constexpr std::string_view kChars =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  while (out.size() < length) {
    for (unsigned char b : random_bytes(length * 2)) {
      // Bytes 248 to 255 are dropped, since they would make the first eight characters likelier.
      // Byte 61 gives '9', 62 gives 'A' again and 247 gives '9'. Twice the needed bytes are drawn,
      // and the outer loop draws more should too many be dropped.
      if (b < 248 && out.size() < length) out += kChars[b % 62];  // 248 = 4 × 62: no bias
    }
  }
  return out;
}

Result<std::shared_ptr<AccountStore>> AccountStore::open(const std::string& path) {
  if (path != ":memory:") {
    // A new file is private; its journal files copy the mode.
    if (auto created = sqlite::create_if_new(path, files::Access::owner_only, kSchema); !created)
      return fail(created.error());
  }
  sqlite3* db = nullptr;
  // NOFOLLOW refuses a path that is a symbolic link. FULLMUTEX lets several threads use the
  // connection, while the store's own mutex keeps the statements of one method together.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // A failed open usually still gives a handle, which holds the message and has to be closed.
    // The text is copied first, as closing frees it; closing a null handle does nothing.
    std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return fail("could not open " + path + ": " + why);
  }
  // The store owns the handle from here on, so the early returns below close it through the
  // destructor.
  std::shared_ptr<AccountStore> store(new AccountStore(db));
  // The journal mode is set before any table exists, and the tables are made
  // in one transaction: a fresh folder costs one WAL commit, not one per table.
  std::string setup = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA busy_timeout=5000;"
                                  "BEGIN;") + kSchema + "COMMIT;";
  if (auto prepared = sqlite::exec(db, setup.c_str()); !prepared) {
    // Ends the transaction if the failure came after BEGIN. If it came earlier there is nothing to
    // roll back, and the result of this call is ignored.
    sqlite::exec(db, "ROLLBACK");
    return fail("could not prepare " + path + ": " + prepared.error());
  }
  // Databases from before passwords lack the column.
  if (!Stmt(db, "SELECT password_hash FROM google_accounts LIMIT 0").ok()) {
    // CREATE TABLE IF NOT EXISTS leaves an older table as it is, so the column is added here.
    // Existing rows get the empty default, which means no password.
    auto upgraded = sqlite::exec(db, "ALTER TABLE google_accounts ADD COLUMN password_hash TEXT NOT NULL DEFAULT ''");
    if (!upgraded) return fail("could not upgrade " + path + ": " + upgraded.error());
  }
  return store;
}

AccountStore::~AccountStore() { sqlite3_close(db_); }

Result<std::vector<GoogleAccount>> AccountStore::googleAccounts() {
  std::lock_guard lock(mutex_);
  Stmt s(db_, "SELECT sub, email, name, created_at, password_hash FROM google_accounts ORDER BY name, email");
  std::vector<GoogleAccount> out;
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) out.push_back(readAccount(s));
  // Any end other than SQLITE_DONE is an error, and the rows read so far are dropped rather than
  // returned as a full list.
  if (rc != SQLITE_DONE) return fail("auth database: " + s.error());
  return out;
}

Result<std::optional<GoogleAccount>> AccountStore::googleAccount(const std::string& sub) {
  std::lock_guard lock(mutex_);
  Stmt s(db_, "SELECT sub, email, name, created_at, password_hash FROM google_accounts WHERE sub = ?1");
  s.bind(1, sub);
  int rc = s.step();
  if (rc == SQLITE_ROW) return std::optional<GoogleAccount>(readAccount(s));
  if (rc != SQLITE_DONE) return fail("auth database: " + s.error());
  return std::optional<GoogleAccount>();
}

Result<std::optional<GoogleAccount>> AccountStore::googleAccountByEmail(const std::string& email) {
  std::lock_guard lock(mutex_);
  Stmt s(db_,
         "SELECT sub, email, name, created_at, password_hash FROM google_accounts WHERE email = ?1 COLLATE NOCASE");
  s.bind(1, email);
  int rc = s.step();
  if (rc == SQLITE_ROW) return std::optional<GoogleAccount>(readAccount(s));
  if (rc != SQLITE_DONE) return fail("auth database: " + s.error());
  return std::optional<GoogleAccount>();
}

Result<GoogleAccount> AccountStore::createGoogleAccount(const std::string& name,
                                                        const std::string& email,
                                                        std::int64_t nowMs,
                                                        const std::string& passwordHash) {
  // Held over both the check and the insert, so two calls on this store cannot both find the same
  // address free.
  std::lock_guard lock(mutex_);
  {
    Stmt taken(db_, "SELECT 1 FROM google_accounts WHERE email = ?1 COLLATE NOCASE");
    taken.bind(1, email);
    int rc = taken.step();
    if (rc == SQLITE_ROW) return fail(kEmailTaken);
    if (rc != SQLITE_DONE) return fail("auth database: " + taken.error());
  }
  // A numeric id of 21 digits, like the ones Google hands out.
  std::string sub = "1";
  // Adds 20 digits to the leading 1. Bytes from 250 up are skipped, as 250 = 25 × 10 keeps the
  // digits equally likely: 137 gives '7'. Drawing 40 bytes leaves room for the skipped ones.
  for (unsigned char b : random_bytes(40)) {
    if (b < 250 && sub.size() < 21) sub += static_cast<char>('0' + b % 10);
  }
  GoogleAccount account{sub, email, name, nowMs, passwordHash};
  Stmt s(db_,
         "INSERT INTO google_accounts(sub, email, name, created_at, password_hash) VALUES(?1, ?2, ?3, ?4, ?5)");
  s.bind(1, account.sub).bind(2, account.email).bind(3, account.name).bind(4, nowMs).bind(5, passwordHash);
  if (s.step() != SQLITE_DONE) return fail("auth database: " + s.error());
  return account;
}

Result<AccountStore::SignIn> AccountStore::signInWithGoogle(const std::string& sub,
                                                            const std::string& email,
                                                            const std::string& name,
                                                            std::int64_t nowMs) {
  // Finding and inserting share one lock, so two first sign-ins on this store with the same sub
  // make one user: the second finds the row of the first.
  std::lock_guard lock(mutex_);
  {
    Stmt find(db_,
              "SELECT local_id, google_sub, email, display_name, created_at, last_login_at "
              "FROM users WHERE google_sub = ?1");
    find.bind(1, sub);
    int rc = find.step();
    if (rc == SQLITE_ROW) {
      UserRecord user = readUser(find);
      user.lastLoginAtMs = nowMs;
      // An empty e-mail or name keeps the stored one, so a sign-in that lacks them does not erase
      // what is known.
      if (!email.empty()) user.email = email;
      if (!name.empty()) user.displayName = name;
      Stmt update(db_, "UPDATE users SET last_login_at = ?1, email = ?2, display_name = ?3 WHERE local_id = ?4");
      update.bind(1, nowMs).bind(2, user.email).bind(3, user.displayName).bind(4, user.localId);
      if (update.step() != SQLITE_DONE) return fail("auth database: " + update.error());
      return SignIn{user, false};
    }
    if (rc != SQLITE_DONE) return fail("auth database: " + find.error());
  }
  UserRecord user{randomAlnum(28), sub, email, name, nowMs, nowMs};
  Stmt insert(db_,
              "INSERT INTO users(local_id, google_sub, email, display_name, created_at, last_login_at) "
              "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  insert.bind(1, user.localId).bind(2, sub).bind(3, email).bind(4, name).bind(5, nowMs).bind(6, nowMs);
  if (insert.step() != SQLITE_DONE) return fail("auth database: " + insert.error());
  return SignIn{user, true};
}

Result<std::optional<UserRecord>> AccountStore::user(const std::string& localId) {
  std::lock_guard lock(mutex_);
  Stmt s(db_,
         "SELECT local_id, google_sub, email, display_name, created_at, last_login_at "
         "FROM users WHERE local_id = ?1");
  s.bind(1, localId);
  int rc = s.step();
  if (rc == SQLITE_ROW) return std::optional<UserRecord>(readUser(s));
  if (rc != SQLITE_DONE) return fail("auth database: " + s.error());
  return std::optional<UserRecord>();
}

Result<bool> AccountStore::deleteUser(const std::string& localId) {
  std::lock_guard lock(mutex_);
  // The tokens go first: if the second DELETE fails, the user is left without sessions, rather
  // than tokens left without a user.
  Stmt tokens(db_, "DELETE FROM refresh_tokens WHERE local_id = ?1");
  tokens.bind(1, localId);
  if (tokens.step() != SQLITE_DONE) return fail("auth database: " + tokens.error());
  Stmt s(db_, "DELETE FROM users WHERE local_id = ?1");
  s.bind(1, localId);
  if (s.step() != SQLITE_DONE) return fail("auth database: " + s.error());
  // Counts the latest DELETE only, the one on users, so an unknown id gives false. The Google
  // account is not touched.
  return sqlite3_changes(db_) > 0;
}

Result<std::string> AccountStore::issueRefreshToken(const std::string& localId, std::int64_t authTime) {
  std::string token = random_token(32);
  std::lock_guard lock(mutex_);
  Stmt s(db_, "INSERT INTO refresh_tokens(digest, local_id, auth_time) VALUES(?1, ?2, ?3)");
  s.bind(1, digestOf(token)).bind(2, localId).bind(3, authTime);
  if (s.step() != SQLITE_DONE) return fail("auth database: " + s.error());
  return token;
}

Result<std::optional<RefreshRecord>> AccountStore::refreshToken(const std::string& token) {
  std::lock_guard lock(mutex_);
  Stmt s(db_, "SELECT local_id, auth_time FROM refresh_tokens WHERE digest = ?1");
  // The offered token is hashed and matched by digest. The row stays, so the same token is found
  // again until deleteUser removes it.
  s.bind(1, digestOf(token));
  int rc = s.step();
  if (rc == SQLITE_ROW) return std::optional<RefreshRecord>(RefreshRecord{s.text(0), s.int64(1)});
  if (rc != SQLITE_DONE) return fail("auth database: " + s.error());
  return std::optional<RefreshRecord>();
}

}  // namespace lc::auth

