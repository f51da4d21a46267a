/*
 * Packs a data folder into one SQLite file and unpacks it again. For a backup, each database is
 * copied into memory, checked and turned into bytes; these and the signing key become rows of a
 * table, written to a partial file that is renamed once complete. A restore first reads and vets
 * the whole backup, then refuses a folder that already holds one of its files, and then writes the
 * entries one by one, removing what it wrote if one fails. Errors travel back as Result values
 * with a message for the user.
 */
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
#include <thread>
#include <vector>

namespace lc::app {

namespace fs = std::filesystem;

namespace {

// "LCBK" in the SQLite header marks a localcloud backup; user_version is the format.
constexpr int kApplicationId = 0x4C43424B;
// Written to user_version, and read_backup accepts no other value. Raising it makes existing
// backups unreadable unless the reader learns to take both.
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

// One row of the backup. The name is also the file name inside the data folder; the bytes are a
// database image or the raw key file.
struct Entry {
  std::string name;
  std::string bytes;
};

// Decides how an entry is restored: through SQLite, or as plain bytes.
bool is_database(const std::string& name) {
  for (const char* db : kDatabases)
    if (name == db) return true;
  return false;
}

// The flags passed in never include SQLITE_OPEN_CREATE, so a missing file is an error and not a
// new empty database. NOMUTEX means that a connection must not be used by two threads at once.
Result<sqlite::Connection> open(const std::string& path, int flags) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  // Wrapped before the result is tested, because SQLite usually hands out a handle even when
  // opening fails. That handle must be closed, and it carries the error message; it is null when
  // memory ran out.
  sqlite::Connection db(raw);
  if (rc != SQLITE_OK)
    return fail("cannot open " + path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  sqlite3_busy_timeout(db.get(), 5000);
  return db;
}

// Copies every page of `from` into `to` in one step, under one read
// transaction of `from`: the copy is consistent even while another process
// writes. A busy source is waited for a little.
Result<Done> copy_database(sqlite3* from, sqlite3* to) {
  // A busy or locked copy starts over with a new backup handle, up to 100 times with 50 ms between
  // tries. That is five seconds of pauses, on top of the busy timeout of the connections.
  for (int attempt = 0;; ++attempt) {
    BackupHandle backup(sqlite3_backup_init(to, "main", from, "main"));
    if (!backup) return fail(sqlite3_errmsg(to));
    const int rc = sqlite3_backup_step(backup.get(), -1);
    // The handle is released first so that its deleter does not finish it a second time. The
    // result of finish matters as well, since an error can remain after the last step.
    const int finished = sqlite3_backup_finish(backup.release());
    if (rc == SQLITE_DONE && finished == SQLITE_OK) return Done{};
    if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && attempt < 100) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    return fail(sqlite3_errstr(rc == SQLITE_DONE ? finished : rc));
  }
}

// A check that could not be carried out counts as a failure, just like damage, so neither a backup
// nor a restore goes on with an unchecked database.
Result<Done> check_sound(sqlite3* db) {
  const auto found = sqlite::quick_check(db);
  switch (found.verdict) {
    case sqlite::QuickCheck::Verdict::Sound: return Done{};
    case sqlite::QuickCheck::Verdict::Damaged: return fail("the database is damaged: " + found.detail);
    case sqlite::QuickCheck::Verdict::Unchecked: break;
  }
  return fail("cannot check the database: " + found.detail);
}

// Marks a database image as using a rollback journal (header bytes 18 and
// 19): an image in memory cannot use a write-ahead log, and the server turns
// WAL on again when it opens the restored file.
void as_rollback_journal(char* image, size_t size) {
  // The header of an SQLite file is 100 bytes long. In these two bytes 2 stands for a write-ahead
  // log and 1 for a rollback journal; any other image stays as it is.
  if (size >= 100 && image[18] == 2 && image[19] == 2) image[18] = image[19] = 1;
}

// A consistent snapshot of the database file at `path`, as bytes.
Result<std::string> snapshot(const std::string& path) {
  // Opened for writing although it is just read: a database with a write-ahead log may need its
  // log recovered or its shared-memory file created.
  auto source = open(path, SQLITE_OPEN_READWRITE);
  if (!source) return fail(source.error());
  auto memory = open(":memory:", SQLITE_OPEN_READWRITE);
  if (!memory) return fail(memory.error());
  if (auto copied = copy_database(source->get(), memory->get()); !copied)
    return fail("cannot copy " + path + ": " + copied.error());
  // Checks the copy and not the live file, so the pages that were checked are the ones that go
  // into the backup.
  if (auto sound = check_sound(memory->get()); !sound) return fail(path + ": " + sound.error());
  sqlite3_int64 size = 0;
  // With flags 0 SQLite returns a separate copy of the image, which the caller has to free with
  // sqlite3_free.
  unsigned char* data = sqlite3_serialize(memory->get(), "main", &size, 0);
  if (!data) return fail("cannot copy " + path + ": out of memory");
  std::unique_ptr<unsigned char, decltype(&sqlite3_free)> owned(data, &sqlite3_free);
  if (size > kMaxDatabaseBytes) return fail(path + " is too large for a backup file");
  std::string bytes(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  as_rollback_journal(bytes.data(), bytes.size());
  return bytes;
}

Result<std::string> read_small_file(const fs::path& path) {
  std::error_code ec;
  // The size is asked for first, so that an unexpectedly large file is refused without being read.
  const auto size = fs::file_size(path, ec);
  if (ec || size > kMaxKeyBytes)
    return fail("cannot read " + mb::utf8_from_path(path) + (ec ? ": " + ec.message() : ": too large"));
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return fail("cannot read " + mb::utf8_from_path(path));
  return bytes;
}

// The partial file lies beside the target, so the rename stays within one file system, and no
// half-written backup appears under the final name. The process id keeps two processes from
// sharing a partial file.
Result<Done> write_backup(const fs::path& target, const std::vector<Entry>& entries) {
  const fs::path partial = mb::path_from_utf8(mb::utf8_from_path(target) + ".partial-" + std::to_string(files::process_id()));
  // Owner-only from the start, because the backup can contain the signing key. If creation fails,
  // nothing is removed, since the file in the way was not made by this call.
  if (auto created = files::create_new(partial, files::Access::owner_only); !created) return created;
  auto abandon = [&](const std::string& message) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    return fail(message);
  };
  {
    // The inner scope closes the connection before the rename below.
    auto db = open(mb::utf8_from_path(partial), SQLITE_OPEN_READWRITE);
    if (!db) return abandon(db.error());
    // The journal and sync settings come before BEGIN because SQLite does not change them inside a
    // transaction. The table and its rows then share one transaction, which ends with the COMMIT
    // below.
    const std::string setup = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                              "; PRAGMA user_version=" + std::to_string(kFormat) +
                              "; PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; BEGIN;"
                              " CREATE TABLE files(name TEXT PRIMARY KEY, content BLOB NOT NULL);";
    if (auto made = sqlite::exec(db->get(), setup.c_str()); !made)
      return abandon("cannot write the backup: " + made.error());
    for (const auto& entry : entries) {
      sqlite3_stmt* raw = nullptr;
      if (sqlite3_prepare_v2(db->get(), "INSERT INTO files(name, content) VALUES(?1, ?2)", -1, &raw, nullptr) !=
          SQLITE_OK)
        return abandon(std::string("cannot write the backup: ") + sqlite3_errmsg(db->get()));
      std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> insert(raw, &sqlite3_finalize);
      // SQLITE_STATIC makes SQLite use these bytes in place instead of copying what may be
      // hundreds of megabytes. The entries must therefore outlive the statement, which is
      // finalized at the end of each round.
      sqlite3_bind_text(raw, 1, entry.name.data(), static_cast<int>(entry.name.size()), SQLITE_STATIC);
      sqlite3_bind_blob64(raw, 2, entry.bytes.data(), entry.bytes.size(), SQLITE_STATIC);
      if (sqlite3_step(raw) != SQLITE_DONE)
        return abandon(std::string("cannot write the backup: ") + sqlite3_errmsg(db->get()));
    }
    if (auto committed = sqlite::exec(db->get(), "COMMIT"); !committed)
      return abandon("cannot write the backup: " + committed.error());
  }
  std::error_code ec;
  // Replaces a backup that already exists under this name.
  fs::rename(partial, target, ec);
  if (ec) return abandon("cannot write " + mb::utf8_from_path(target) + ": " + ec.message());
  (void)files::sync_folder(target.parent_path());
  return Done{};
}

Result<std::vector<Entry>> read_backup(const std::string& file) {
  std::error_code ec;
  if (!fs::is_regular_file(mb::path_from_utf8(file), ec)) return fail(file + " is not a file");
  auto db = open(file, SQLITE_OPEN_READONLY);
  if (!db) return fail(db.error());
  sqlite::Statement id(db->get(), "PRAGMA application_id");
  sqlite::Statement version(db->get(), "PRAGMA user_version");
  // The application id tells a backup from other SQLite files, so it is tested before anything
  // else is read.
  if (!id.ok() || id.step() != SQLITE_ROW || id.int64(0) != kApplicationId || !version.ok() ||
      version.step() != SQLITE_ROW)
    return fail(file + " is not a localcloud backup");
  if (version.int64(0) != kFormat)
    return fail(file + " is a backup of a newer format (" + std::to_string(version.int64(0)) + ")");
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db->get(), "SELECT name, content FROM files", -1, &raw, nullptr) != SQLITE_OK)
    return fail(file + " is not a localcloud backup: " + sqlite3_errmsg(db->get()));
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> rows(raw, &sqlite3_finalize);
  std::vector<Entry> entries;
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
    // Taking the length from SQLite keeps embedded zero bytes in the name, so such a name fails
    // the comparison below. A null name becomes an empty one and is refused as well.
    Entry entry{name ? std::string(name, static_cast<size_t>(sqlite3_column_bytes(raw, 0))) : std::string(), {}};
    // Names turn into paths below the data folder on restore. An entry such as "../x" rejects the
    // whole backup before anything is written.
    if (!is_database(entry.name) && entry.name != kKeyFile) return fail(file + " holds an unknown entry");
    const auto* data = static_cast<const char*>(sqlite3_column_blob(raw, 1));
    // SQLite returns a null pointer for an empty blob, and assign needs a valid one even for
    // length 0.
    entry.bytes.assign(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(raw, 1)));
    entries.push_back(std::move(entry));
  }
  // The loop also ends on a read error, which must not pass for the end of the table.
  if (rc != SQLITE_DONE) return fail("cannot read " + file + ": " + sqlite3_errmsg(db->get()));
  bool has_documents = false;
  // The sign-in database and the key may be missing, but the document database, first in
  // kDatabases, may not. backup_data_folder asks the same of its source.
  for (const auto& e : entries) has_documents |= e.name == kDatabases[0];
  if (!has_documents) return fail(file + " holds no document database");
  return entries;
}

// Writes a database snapshot into a new file at `path` through the backup API.
Result<Done> restore_database(const Entry& entry, const fs::path& path) {
  auto memory = open(":memory:", SQLITE_OPEN_READWRITE);
  if (!memory) return fail(memory.error());
  if (entry.bytes.empty()) return fail(entry.name + " in the backup is empty");
  // Has to come from SQLite's allocator, because FREEONCLOSE hands the buffer over to be freed by
  // SQLite. That holds even if deserializing fails, so there is no free on the error path.
  auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(entry.bytes.size()));
  if (!buffer) return fail("out of memory");
  std::memcpy(buffer, entry.bytes.data(), entry.bytes.size());
  as_rollback_journal(reinterpret_cast<char*>(buffer), entry.bytes.size());
  const auto size = static_cast<sqlite3_int64>(entry.bytes.size());
  if (sqlite3_deserialize(memory->get(), "main", buffer, size, size,
                          SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) != SQLITE_OK)
    return fail(entry.name + " in the backup cannot be read");
  // Checked before the file is created, so a damaged entry leaves no file behind.
  if (auto sound = check_sound(memory->get()); !sound) return fail(entry.name + " in the backup: " + sound.error());
  // The file must exist before open, which does not create it. SQLite takes an empty file as an
  // empty database, and the copy then fills it.
  if (auto created = files::create_new(path, files::Access::owner_only); !created) return created;
  auto target = open(mb::utf8_from_path(path), SQLITE_OPEN_READWRITE);
  if (!target) return fail(target.error());
  if (auto copied = copy_database(memory->get(), target->get()); !copied)
    return fail("cannot write " + mb::utf8_from_path(path) + ": " + copied.error());
  return Done{};
}

}  // namespace

// Stops at the first database that fails and returns its error; the key file is not looked at.
Result<Done> check_data_folder(const std::string& data_dir) {
  for (const char* name : kDatabases) {
    auto checked = sqlite::check_database_file(mb::utf8_from_path(mb::path_from_utf8(data_dir) / name));
    if (!checked) return checked;
  }
  return Done{};
}

Result<Done> backup_data_folder(const std::string& data_dir, const std::string& backup_file) {
  const fs::path dir = mb::path_from_utf8(data_dir);
  std::error_code ec;
  if (!fs::exists(dir / kDatabases[0], ec)) return fail(data_dir + " holds no localcloud data");
  std::vector<Entry> entries;
  for (const char* name : kDatabases) {
    // A folder without a sign-in database is still backed up, just without that entry.
    if (!fs::exists(dir / name, ec)) continue;
    auto bytes = snapshot(mb::utf8_from_path(dir / name));
    if (!bytes) return fail(bytes.error());
    entries.push_back({name, std::move(*bytes)});
  }
  if (fs::exists(dir / kKeyFile, ec)) {
    auto key = read_small_file(dir / kKeyFile);
    if (!key) return fail(key.error());
    entries.push_back({kKeyFile, std::move(*key)});
  }
  return write_backup(mb::path_from_utf8(backup_file), entries);
}

Result<Done> restore_data_folder(const std::string& backup_file, const std::string& data_dir) {
  auto entries = read_backup(backup_file);
  if (!entries) return fail(entries.error());
  const fs::path dir = mb::path_from_utf8(data_dir);
  std::error_code ec;
  // Looks for conflicts with all entries before writing any, so a refused restore leaves the
  // folder unchanged. Other files in the folder do not matter.
  for (const auto& entry : *entries) {
    if (fs::exists(dir / entry.name, ec))
      return fail(data_dir + " already holds data (" + entry.name + "): restore into a new folder");
  }
  fs::create_directories(dir, ec);
  if (ec) return fail("cannot create " + data_dir + ": " + ec.message());
  // The folder may receive the signing key, so access is narrowed to its owner. An error here does
  // not stop the restore.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  std::vector<fs::path> written;
  for (const auto& entry : *entries) {
    const fs::path path = dir / entry.name;
    auto restored = is_database(entry.name) ? restore_database(entry, path)
                                            : files::write_new(path, entry.bytes, files::Access::owner_only);
    // Noted before the result is tested, so a file that was created but not completed is cleaned
    // up too. If the second entry fails halfway, both it and the first are removed.
    if (fs::exists(path, ec)) written.push_back(path);
    if (!restored) {
      for (const auto& p : written) fs::remove(p, ec);
      return restored;
    }
  }
  (void)files::sync_folder(dir);
  return Done{};
}

}  // namespace lc::app
