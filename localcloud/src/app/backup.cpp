#include "app/backup.hpp"

#include "common/data_files.hpp"
#include "common/files.hpp"
#include "common/sqlite.hpp"
#include "shared/path_text.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace lc::app {

namespace fs = std::filesystem;

namespace {

// "LCBK" in the SQLite header marks a localcloud backup; user_version is the format.
constexpr int kApplicationId = 0x4C43424B;
constexpr int kFormat = 1;
// The files of a data folder: the two databases and the sign-in key.
constexpr std::array<const char*, 2> kDatabases = {data_files::kFirestoreDatabase, data_files::kAuthDatabase};
constexpr const char* kKeyFile = data_files::kSigningKey;
constexpr std::uintmax_t kMaxKeyBytes = 64 * 1024;
// A row is one SQLite blob, which SQLite caps near 1 GB.
constexpr sqlite3_int64 kMaxDatabaseBytes = 900LL * 1024 * 1024;

struct BackupFinisher {
  void operator()(sqlite3_backup* b) const { sqlite3_backup_finish(b); }
};
using BackupHandle = std::unique_ptr<sqlite3_backup, BackupFinisher>;

struct Entry {
  std::string name;
  std::string bytes;
};

bool is_database(const std::string& name) {
  for (const char* db : kDatabases)
    if (name == db) return true;
  return false;
}

std::optional<sqlite::Connection> open(const std::string& path, int flags, std::string& error) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite::Connection db(raw);
  if (rc != SQLITE_OK) {
    error = "cannot open " + path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    return std::nullopt;
  }
  sqlite3_busy_timeout(db.get(), 5000);
  return db;
}

// Copies every page of `from` into `to` in one step, under one read
// transaction of `from`: the copy is consistent even while another process
// writes. A busy source is waited for a little.
std::string copy_database(sqlite3* from, sqlite3* to) {
  for (int attempt = 0;; ++attempt) {
    BackupHandle backup(sqlite3_backup_init(to, "main", from, "main"));
    if (!backup) return sqlite3_errmsg(to);
    const int rc = sqlite3_backup_step(backup.get(), -1);
    const int finished = sqlite3_backup_finish(backup.release());
    if (rc == SQLITE_DONE && finished == SQLITE_OK) return {};
    if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && attempt < 100) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    return sqlite3_errstr(rc == SQLITE_DONE ? finished : rc);
  }
}

std::string quick_check(sqlite3* db) {
  const auto found = sqlite::quick_check(db);
  switch (found.verdict) {
    case sqlite::QuickCheck::Verdict::Sound: return {};
    case sqlite::QuickCheck::Verdict::Damaged: return "the database is damaged: " + found.detail;
    case sqlite::QuickCheck::Verdict::Unchecked: break;
  }
  return "cannot check the database: " + found.detail;
}

// Marks a database image as using a rollback journal (header bytes 18 and
// 19): an image in memory cannot use a write-ahead log, and the server turns
// WAL on again when it opens the restored file.
void as_rollback_journal(char* image, size_t size) {
  if (size >= 100 && image[18] == 2 && image[19] == 2) image[18] = image[19] = 1;
}

// A consistent snapshot of the database file at `path`, as bytes.
std::optional<std::string> snapshot(const std::string& path, std::string& error) {
  auto source = open(path, SQLITE_OPEN_READWRITE, error);
  if (!source) return std::nullopt;
  auto memory = open(":memory:", SQLITE_OPEN_READWRITE, error);
  if (!memory) return std::nullopt;
  if (auto e = copy_database(source->get(), memory->get()); !e.empty()) {
    error = "cannot copy " + path + ": " + e;
    return std::nullopt;
  }
  if (auto e = quick_check(memory->get()); !e.empty()) {
    error = path + ": " + e;
    return std::nullopt;
  }
  sqlite3_int64 size = 0;
  unsigned char* data = sqlite3_serialize(memory->get(), "main", &size, 0);
  if (!data) {
    error = "cannot copy " + path + ": out of memory";
    return std::nullopt;
  }
  std::unique_ptr<unsigned char, decltype(&sqlite3_free)> owned(data, &sqlite3_free);
  if (size > kMaxDatabaseBytes) {
    error = path + " is too large for a backup file";
    return std::nullopt;
  }
  std::string bytes(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  as_rollback_journal(bytes.data(), bytes.size());
  return bytes;
}

std::optional<std::string> read_small_file(const fs::path& path, std::string& error) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || size > kMaxKeyBytes) {
    error = "cannot read " + mb::utf8_from_path(path) + (ec ? ": " + ec.message() : ": too large");
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    error = "cannot read " + mb::utf8_from_path(path);
    return std::nullopt;
  }
  return bytes;
}

std::string write_backup(const fs::path& target, const std::vector<Entry>& entries) {
  const fs::path partial = mb::path_from_utf8(mb::utf8_from_path(target) + ".partial-" + std::to_string(files::process_id()));
  if (auto e = files::create_new(partial, files::Access::owner_only); !e.empty()) return e;
  auto fail = [&](std::string message) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    return message;
  };
  {
    std::string error;
    auto db = open(mb::utf8_from_path(partial), SQLITE_OPEN_READWRITE, error);
    if (!db) return fail(error);
    const std::string setup = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                              "; PRAGMA user_version=" + std::to_string(kFormat) +
                              "; PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; BEGIN;"
                              " CREATE TABLE files(name TEXT PRIMARY KEY, content BLOB NOT NULL);";
    if (auto e = sqlite::exec(db->get(), setup.c_str()); !e.empty()) return fail("cannot write the backup: " + e);
    for (const auto& entry : entries) {
      sqlite3_stmt* raw = nullptr;
      if (sqlite3_prepare_v2(db->get(), "INSERT INTO files(name, content) VALUES(?1, ?2)", -1, &raw, nullptr) !=
          SQLITE_OK)
        return fail(std::string("cannot write the backup: ") + sqlite3_errmsg(db->get()));
      std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> insert(raw, &sqlite3_finalize);
      sqlite3_bind_text(raw, 1, entry.name.data(), static_cast<int>(entry.name.size()), SQLITE_STATIC);
      sqlite3_bind_blob64(raw, 2, entry.bytes.data(), entry.bytes.size(), SQLITE_STATIC);
      if (sqlite3_step(raw) != SQLITE_DONE)
        return fail(std::string("cannot write the backup: ") + sqlite3_errmsg(db->get()));
    }
    if (auto e = sqlite::exec(db->get(), "COMMIT"); !e.empty()) return fail("cannot write the backup: " + e);
  }
  std::error_code ec;
  fs::rename(partial, target, ec);
  if (ec) return fail("cannot write " + mb::utf8_from_path(target) + ": " + ec.message());
  files::sync_folder(target.parent_path());
  return {};
}

std::optional<std::vector<Entry>> read_backup(const std::string& file, std::string& error) {
  std::error_code ec;
  if (!fs::is_regular_file(mb::path_from_utf8(file), ec)) {
    error = file + " is not a file";
    return std::nullopt;
  }
  auto db = open(file, SQLITE_OPEN_READONLY, error);
  if (!db) return std::nullopt;
  sqlite::Statement id(db->get(), "PRAGMA application_id");
  sqlite::Statement version(db->get(), "PRAGMA user_version");
  if (!id.ok() || id.step() != SQLITE_ROW || id.int64(0) != kApplicationId || !version.ok() ||
      version.step() != SQLITE_ROW) {
    error = file + " is not a localcloud backup";
    return std::nullopt;
  }
  if (version.int64(0) != kFormat) {
    error = file + " is a backup of a newer format (" + std::to_string(version.int64(0)) + ")";
    return std::nullopt;
  }
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db->get(), "SELECT name, content FROM files", -1, &raw, nullptr) != SQLITE_OK) {
    error = file + " is not a localcloud backup: " + sqlite3_errmsg(db->get());
    return std::nullopt;
  }
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> rows(raw, &sqlite3_finalize);
  std::vector<Entry> entries;
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
    Entry entry{name ? std::string(name, static_cast<size_t>(sqlite3_column_bytes(raw, 0))) : std::string(), {}};
    if (!is_database(entry.name) && entry.name != kKeyFile) {
      error = file + " holds an unknown entry";
      return std::nullopt;
    }
    const auto* data = static_cast<const char*>(sqlite3_column_blob(raw, 1));
    entry.bytes.assign(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(raw, 1)));
    entries.push_back(std::move(entry));
  }
  if (rc != SQLITE_DONE) {
    error = "cannot read " + file + ": " + sqlite3_errmsg(db->get());
    return std::nullopt;
  }
  bool has_documents = false;
  for (const auto& e : entries) has_documents |= e.name == kDatabases[0];
  if (!has_documents) {
    error = file + " holds no document database";
    return std::nullopt;
  }
  return entries;
}

// Writes a database snapshot into a new file at `path` through the backup API.
std::string restore_database(const Entry& entry, const fs::path& path) {
  std::string error;
  auto memory = open(":memory:", SQLITE_OPEN_READWRITE, error);
  if (!memory) return error;
  if (entry.bytes.empty()) return entry.name + " in the backup is empty";
  auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(entry.bytes.size()));
  if (!buffer) return "out of memory";
  std::memcpy(buffer, entry.bytes.data(), entry.bytes.size());
  as_rollback_journal(reinterpret_cast<char*>(buffer), entry.bytes.size());
  const auto size = static_cast<sqlite3_int64>(entry.bytes.size());
  if (sqlite3_deserialize(memory->get(), "main", buffer, size, size,
                          SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) != SQLITE_OK)
    return entry.name + " in the backup cannot be read";
  if (auto e = quick_check(memory->get()); !e.empty()) return entry.name + " in the backup: " + e;
  if (auto e = files::create_new(path, files::Access::owner_only); !e.empty()) return e;
  auto target = open(mb::utf8_from_path(path), SQLITE_OPEN_READWRITE, error);
  if (!target) return error;
  if (auto e = copy_database(memory->get(), target->get()); !e.empty()) return "cannot write " + mb::utf8_from_path(path) + ": " + e;
  return {};
}

}  // namespace

std::string check_data_folder(const std::string& data_dir) {
  for (const char* name : kDatabases)
    if (auto fault = sqlite::check_database_file(mb::utf8_from_path(mb::path_from_utf8(data_dir) / name)); !fault.empty()) return fault;
  return {};
}

std::string backup_data_folder(const std::string& data_dir, const std::string& backup_file) {
  const fs::path dir = mb::path_from_utf8(data_dir);
  std::error_code ec;
  if (!fs::exists(dir / kDatabases[0], ec)) return data_dir + " holds no localcloud data";
  std::vector<Entry> entries;
  std::string error;
  for (const char* name : kDatabases) {
    if (!fs::exists(dir / name, ec)) continue;
    auto bytes = snapshot(mb::utf8_from_path(dir / name), error);
    if (!bytes) return error;
    entries.push_back({name, std::move(*bytes)});
  }
  if (fs::exists(dir / kKeyFile, ec)) {
    auto key = read_small_file(dir / kKeyFile, error);
    if (!key) return error;
    entries.push_back({kKeyFile, std::move(*key)});
  }
  return write_backup(mb::path_from_utf8(backup_file), entries);
}

std::string restore_data_folder(const std::string& backup_file, const std::string& data_dir) {
  std::string error;
  auto entries = read_backup(backup_file, error);
  if (!entries) return error;
  const fs::path dir = mb::path_from_utf8(data_dir);
  std::error_code ec;
  for (const auto& entry : *entries) {
    if (fs::exists(dir / entry.name, ec))
      return data_dir + " already holds data (" + entry.name + "): restore into a new folder";
  }
  fs::create_directories(dir, ec);
  if (ec) return "cannot create " + data_dir + ": " + ec.message();
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  std::vector<fs::path> written;
  for (const auto& entry : *entries) {
    const fs::path path = dir / entry.name;
    std::string e = is_database(entry.name) ? restore_database(entry, path) : files::write_new(path, entry.bytes, files::Access::owner_only);
    if (fs::exists(path, ec)) written.push_back(path);
    if (!e.empty()) {
      for (const auto& p : written) fs::remove(p, ec);
      return e;
    }
  }
  files::sync_folder(dir);
  return {};
}

}  // namespace lc::app
