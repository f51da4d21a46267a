#include "common/sqlite.hpp"

#include "common/files.hpp"
#include "shared/percent.hpp"
#include "shared/path_text.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace lc::sqlite {

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK) stmt_.reset(s);
}

Statement& Statement::bind(int index, std::string_view value) {
  if (stmt_) sqlite3_bind_text(stmt_.get(), index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (stmt_) sqlite3_bind_int64(stmt_.get(), index, value);
  return *this;
}

int Statement::step() { return stmt_ ? sqlite3_step(stmt_.get()) : SQLITE_ERROR; }

std::string Statement::text(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), column));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_.get(), column))) : std::string();
}

std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(stmt_.get(), column); }

void Statement::reset() {
  if (!stmt_) return;
  sqlite3_reset(stmt_.get());
  sqlite3_clear_bindings(stmt_.get());
}

std::string Statement::error() const { return db_ ? sqlite3_errmsg(db_) : "no database"; }

Result<Done> exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return Done{};
  std::string text = message ? message : "unknown error";
  sqlite3_free(message);
  return fail(std::move(text));
}

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kWalHeaderBytes = 32;

std::uint32_t read_u32(const unsigned char* p, bool big_endian) {
  return big_endian ? (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3]
                    : (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// The write-ahead log's 32-byte header: magic, format version, page size and
// a checksum over its first 24 bytes, in the byte order the magic names.
Result<Done> check_wal_header(const std::array<unsigned char, kWalHeaderBytes>& h) {
  const std::uint32_t magic = read_u32(h.data(), true);
  if (magic != 0x377f0682 && magic != 0x377f0683) return fail("its write-ahead log does not start like one");
  if (read_u32(h.data() + 4, true) != 3007000) return fail("its write-ahead log has an unknown format version");
  const std::uint32_t page = read_u32(h.data() + 8, true);
  if (page < 512 || page > 65536 || (page & (page - 1)) != 0) return fail("its write-ahead log names a bad page size");
  const bool big_endian = (magic & 1) != 0;
  std::uint32_t s0 = 0, s1 = 0;
  for (std::size_t i = 0; i < 24; i += 8) {
    s0 += read_u32(h.data() + i, big_endian) + s1;
    s1 += read_u32(h.data() + i + 4, big_endian) + s0;
  }
  if (s0 != read_u32(h.data() + 24, true) || s1 != read_u32(h.data() + 28, true))
    return fail("its write-ahead log header fails its checksum");
  return Done{};
}

// A log shorter than its header holds no commit (SQLite writes the header in
// one piece before any frame), so only a full header is judged.
Result<Done> check_wal(const fs::path& wal) {
  std::error_code ec;
  const auto size = fs::file_size(wal, ec);
  if (ec || size < kWalHeaderBytes) return Done{};
  std::array<unsigned char, kWalHeaderBytes> header{};
  std::ifstream in(wal, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(header.data()), header.size()))
    return fail("its write-ahead log cannot be read");
  return check_wal_header(header);
}

Failure<std::string> refusal(const std::string& path, const std::string& why) {
  return fail(path + " is damaged: " + why +
              ". It was left untouched; restore the data folder from a backup (--restore) or move the file away "
              "to start with an empty one.");
}

Failure<std::string> unchecked(const std::string& path, const std::string& why) {
  return fail("cannot check " + path + ": " + why + ". It was left untouched.");
}

}  // namespace

QuickCheck quick_check(sqlite3* db) {
  Statement check(db, "PRAGMA quick_check");
  if (check.ok() && check.step() == SQLITE_ROW) {
    std::string answer = check.text(0).substr(0, 300);
    if (answer == "ok") return {QuickCheck::Verdict::Sound, {}};
    std::replace(answer.begin(), answer.end(), '\n', ' ');
    return {QuickCheck::Verdict::Damaged, answer};
  }
  const int code = sqlite3_errcode(db) & 0xff;
  const bool damaged = code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
  return {damaged ? QuickCheck::Verdict::Damaged : QuickCheck::Verdict::Unchecked, sqlite3_errmsg(db)};
}

Result<Done> check_database_file(const std::string& path) {
  std::error_code ec;
  const fs::path file = mb::path_from_utf8(path);
  const fs::path wal = mb::path_from_utf8(path + "-wal");
  const bool exists = fs::exists(file, ec);
  const auto size = exists ? fs::file_size(file, ec) : 0;
  if (ec) return unchecked(path, ec.message());
  const auto wal_size = fs::exists(wal, ec) ? fs::file_size(wal, ec) : 0;
  if (!exists) {
    if (wal_size > 0) return refusal(path, "it is missing while its write-ahead log is not");
    return Done{};
  }
  if (size == 0 && wal_size == 0) return Done{};
  if (auto log = check_wal(wal); !log) return refusal(path, log.error());

  // Without a log to read, "immutable" keeps SQLite from creating one (and
  // its index file) beside the database just to look at it.
  const std::string uri = "file:" + mb::url::percent_encode(path) + (wal_size == 0 ? "?immutable=1" : "");
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
  Connection db(raw);
  if (rc != SQLITE_OK) return unchecked(path, raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
  // A read-only connection cannot checkpoint anyway; this says so outright.
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_busy_timeout(db.get(), 5000);
  const QuickCheck found = quick_check(db.get());
  if (found.verdict == QuickCheck::Verdict::Damaged) return refusal(path, found.detail);
  if (found.verdict == QuickCheck::Verdict::Unchecked) return unchecked(path, found.detail);
  return Done{};
}

namespace {

void remove_with_companions(const std::string& path) {
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(mb::path_from_utf8(path + suffix), ignored);
}

}  // namespace

Result<Done> create_if_new(const std::string& path, files::Access access, const std::string& schema) {
  std::error_code ec;
  const fs::path file = mb::path_from_utf8(path);
  const bool holds_data = fs::exists(file, ec) && fs::file_size(file, ec) > 0;
  if (holds_data || fs::exists(mb::path_from_utf8(path + "-wal"), ec)) return Done{};
  const std::string building = path + ".new";
  remove_with_companions(building);  // left by a start that crashed
  if (auto created = files::create_new(mb::path_from_utf8(building), access); !created) return created;
  auto abandon = [&](const std::string& why) {
    remove_with_companions(building);
    return fail("cannot create " + path + ": " + why);
  };
  {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(building.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    Connection db(raw);
    if (rc != SQLITE_OK) return abandon(raw ? sqlite3_errmsg(raw) : "out of memory");
    // Nothing here is worth a journal or a sync until the whole file is: it
    // is synced once below, before it gets its real name. An exclusive lock
    // spares the lock and hot-journal checks around every statement, and the
    // switch to WAL comes last so the schema is written once, in place.
    const std::string setup = "PRAGMA locking_mode=EXCLUSIVE; PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF; BEGIN;" +
                              schema + "COMMIT; PRAGMA journal_mode=WAL;";
    if (auto built = exec(db.get(), setup.c_str()); !built) return abandon(built.error());
  }  // the last connection folds the log into the file and removes it
  if (fs::exists(mb::path_from_utf8(building + "-wal"), ec)) return abandon("its write-ahead log was not folded in");
  if (auto synced = files::sync_file(mb::path_from_utf8(building)); !synced) return abandon(synced.error());
  if (auto renamed = files::rename_over(mb::path_from_utf8(building), file); !renamed) return abandon(renamed.error());
  if (auto synced = files::sync_folder(file.parent_path()); !synced)
    return fail("cannot sync the folder of " + path + ": " + synced.error());
  return Done{};
}

}  // namespace lc::sqlite

