#include "firestore/store.hpp"

#include "common/json_text.hpp"
#include "firestore/value.hpp"

#include <algorithm>
#include <cstdio>

namespace lc::firestore {

namespace {

// Stored fields pass the same checks as a client's, so later comparisons
// and rules never meet a malformed value.
bool valid_fields(const nlohmann::json& fields) {
  return normalize_value(nlohmann::json{{"mapValue", {{"fields", fields}}}}).ok();
}

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS documents ("
    " db TEXT NOT NULL, path TEXT NOT NULL, parent TEXT NOT NULL, collection TEXT NOT NULL,"
    " fields TEXT NOT NULL, create_us INTEGER NOT NULL, update_us INTEGER NOT NULL,"
    " PRIMARY KEY (db, path)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS documents_parent ON documents (db, parent);"
    "CREATE INDEX IF NOT EXISTS documents_collection ON documents (db, collection);"
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);";

}  // namespace

// SQLite's own text goes to the log; clients get a fixed message.
Status Store::error(const char* what, sqlite3* db) const {
  std::fprintf(stderr, "localcloud: storage error (%s): %s\n", what, sqlite3_errmsg(db ? db : db_.get()));
  return Status::error(Code::Internal, "Storage error.");
}

Status Store::exec(const char* sql) { return exec_on(db_.get(), sql); }

Status Store::exec_on(sqlite3* db, const char* sql) {
  if (auto ran = sqlite::exec(db, sql); !ran) {
    std::fprintf(stderr, "localcloud: storage error: %s\n", ran.error().c_str());
    return Status::error(Code::Internal, "Storage error.");
  }
  return {};
}

Status Store::run_on(sqlite3* db, sqlite::Statement& slot, const char* sql) {
  auto s = prepare_on(db, slot, sql);
  if (!s) return s.status();
  sqlite::ResetOnExit guard(**s);
  int rc;
  while ((rc = (*s)->step()) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return error(sql, db);
  return {};
}

Result<sqlite::Statement*> Store::prepare(sqlite::Statement& slot, const char* sql) {
  return prepare_on(db_.get(), slot, sql);
}

Result<sqlite::Statement*> Store::prepare_on(sqlite3* db, sqlite::Statement& slot, const char* sql) {
  if (!slot.ok()) {
    slot = sqlite::Statement(db, sql);
    if (!slot.ok()) return error("prepare");
  }
  return &slot;
}

Result<std::unique_ptr<Store>> Store::open(const std::string& file) {
  if (!file.empty()) {
    if (auto created = sqlite::create_if_new(file, files::Access::owner_writes, kSchema); !created)
      return Status::error(Code::Internal, created.error());
  }
  sqlite3* raw = nullptr;
  const std::string target = file.empty() ? ":memory:" : file;
  const int rc = sqlite3_open_v2(target.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  sqlite::Connection db(raw);
  if (rc != SQLITE_OK) {
    return Status::error(Code::Internal,
                         "Cannot open " + target + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory"));
  }
  std::unique_ptr<Store> store(new Store(std::move(db)));
  sqlite3_busy_timeout(store->db_.get(), 5000);
  // WAL keeps readers and the writer apart; FULL syncs the WAL on every
  // commit, so an acknowledged write is on disk before the client hears of it.
  const std::string setup =
      std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=OFF; BEGIN;") + kSchema +
      "COMMIT;";
  if (auto s = store->exec(setup.c_str()); !s.ok()) return s;
  sqlite::Statement q(store->db_.get(), "SELECT value FROM meta WHERE key='last_commit_us'");
  if (q.step() == SQLITE_ROW) store->last_commit_us_ = store->clock_floor_us_ = q.int64(0);
  if (!file.empty()) {
    sqlite3* reader = nullptr;
    const int rrc = sqlite3_open_v2(target.c_str(), &reader, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    store->reader_.reset(reader);
    if (rrc != SQLITE_OK) {
      return Status::error(Code::Internal,
                           "Cannot open " + target + " for reading: " + (reader ? sqlite3_errmsg(reader) : "out of memory"));
    }
    sqlite3_busy_timeout(reader, 5000);
    // SQLite checkpoints inside COMMIT, but a group's COMMIT runs while the
    // reader holds the snapshot from before it, so that checkpoint can never
    // finish and the log would grow without end. The store checkpoints
    // itself once the reads are released (end_group_reads).
    sqlite3_wal_hook(
        store->db_.get(),
        [](void* self, sqlite3*, const char*, int frames) {
          static_cast<Store*>(self)->wal_frames_.store(frames);
          return SQLITE_OK;
        },
        store.get());
  }
  return store;
}

Result<std::vector<Document>> Store::read_rows(sqlite::Statement& s) {
  std::vector<Document> out;
  while (true) {
    const int rc = s.step();
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return error("read");
    Document d;
    d.path = s.text(0);
    d.fields = nlohmann::json::parse(s.text(1), nullptr, false);
    // A damaged row must not make every read of its collection fail, nor
    // stop the server: it is left out, and the log says which one.
    if (d.fields.is_discarded() || !d.fields.is_object() || !valid_fields(d.fields)) {
      std::fprintf(stderr, "localcloud: skipping corrupt stored document %s\n", d.path.substr(0, 300).c_str());
      continue;
    }
    d.create_us = s.int64(2);
    d.update_us = s.int64(3);
    out.push_back(std::move(d));
  }
  return out;
}

Result<std::optional<Document>> Store::get(const std::string& database, const std::string& path) {
  auto s = prepare_on(read_db(), reads().get, "SELECT path, fields, create_us, update_us FROM documents WHERE db=?1 AND path=?2");
  if (!s) return s.status();
  sqlite::ResetOnExit guard(**s);
  (*s)->bind(1, database);
  (*s)->bind(2, path);
  auto rows = read_rows(**s);
  if (!rows) return rows.status();
  if (rows->empty()) return std::optional<Document>();
  return std::optional<Document>(std::move(rows->front()));
}

Result<std::vector<Document>> Store::list(const std::string& database, const std::string& collection_path) {
  auto s = prepare_on(read_db(), reads().list, "SELECT path, fields, create_us, update_us FROM documents WHERE db=?1 AND parent=?2");
  if (!s) return s.status();
  sqlite::ResetOnExit guard(**s);
  (*s)->bind(1, database);
  (*s)->bind(2, collection_path);
  return read_rows(**s);
}

Result<std::vector<Document>> Store::list_all(const std::string& database) {
  auto s = prepare_on(read_db(), reads().all, "SELECT path, fields, create_us, update_us FROM documents WHERE db=?1");
  if (!s) return s.status();
  sqlite::ResetOnExit guard(**s);
  (*s)->bind(1, database);
  return read_rows(**s);
}

Result<std::vector<Document>> Store::list_group(const std::string& database, const std::string& collection_id,
                                                const std::string& under) {
  auto s = prepare_on(read_db(), reads().group, "SELECT path, fields, create_us, update_us FROM documents WHERE db=?1 AND collection=?2");
  if (!s) return s.status();
  sqlite::ResetOnExit guard(**s);
  (*s)->bind(1, database);
  (*s)->bind(2, collection_id);
  auto rows = read_rows(**s);
  if (!rows || under.empty()) return rows;
  std::vector<Document> out;
  for (auto& d : *rows)
    if (d.path.rfind(under + "/", 0) == 0) out.push_back(std::move(d));
  return out;
}

Status Store::write_rows(const std::string& database, const std::vector<DocumentChange>& changes) {
  auto put = prepare(put_,
                     "INSERT INTO documents (db, path, parent, collection, fields, create_us, update_us)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (db, path) DO UPDATE SET"
                     // parent and collection follow from the path: leaving them
                     // out leaves the index pages of an update untouched.
                     " fields=excluded.fields, create_us=excluded.create_us, update_us=excluded.update_us");
  if (!put) return put.status();
  auto del = prepare(del_, "DELETE FROM documents WHERE db=?1 AND path=?2");
  if (!del) return del.status();
  for (const auto& [path, doc] : changes) {
    if (doc) {
      sqlite::ResetOnExit guard(**put);
      (*put)->bind(1, database);
      (*put)->bind(2, path);
      (*put)->bind(3, parent_collection(path));
      (*put)->bind(4, collection_id(path));
      (*put)->bind(5, dump(doc->fields));
      (*put)->bind(6, static_cast<std::int64_t>(doc->create_us));
      (*put)->bind(7, static_cast<std::int64_t>(doc->update_us));
      if ((*put)->step() != SQLITE_DONE) return error("write");
    } else {
      sqlite::ResetOnExit guard(**del);
      (*del)->bind(1, database);
      (*del)->bind(2, path);
      if ((*del)->step() != SQLITE_DONE) return error("delete");
    }
  }
  return {};
}

Status Store::commit(const std::string& database, const std::vector<DocumentChange>& changes, int64_t commit_us) {
  if (auto s = begin_group(); !s.ok()) return s;
  if (auto s = write_rows(database, changes); !s.ok()) {
    staging_ = false;
    exec("ROLLBACK");
    return s;
  }
  auto s = seal_group(commit_us)();
  end_group_reads();
  return s;
}

Status Store::begin_group() {
  if (auto s = run(begin_, "BEGIN IMMEDIATE"); !s.ok()) return s;
  staging_ = true;
  return {};
}

Status Store::savepoint() { return run(savepoint_, "SAVEPOINT one_commit"); }
Status Store::release_savepoint() { return run(release_, "RELEASE one_commit"); }
Status Store::rollback_savepoint() {
  auto s = run(rollback_to_, "ROLLBACK TO one_commit");
  auto released = run(release_, "RELEASE one_commit");
  return s.ok() ? released : s;
}

Status Store::stage(const std::string& database, const std::vector<DocumentChange>& changes) {
  return write_rows(database, changes);
}

std::function<Status()> Store::seal_group(int64_t last_commit_us) {
  staging_ = false;
  // The stored clock floor runs ahead of the commits by kClockFloorAheadUs,
  // so it is rewritten about once a second rather than by every group (a
  // page less to write and sync).
  int64_t floor_us = clock_floor_us_;
  if (last_commit_us > clock_floor_us_) {
    floor_us = last_commit_us + kClockFloorAheadUs;
    auto meta = prepare(meta_put_, "INSERT OR REPLACE INTO meta (key, value) VALUES ('last_commit_us', ?1)");
    if (!meta) return [s = meta.status(), this] { exec("ROLLBACK"); return s; };
    sqlite::ResetOnExit guard(**meta);
    (*meta)->bind(1, static_cast<std::int64_t>(floor_us));
    if ((*meta)->step() != SQLITE_DONE) {
      Status e = error("clock");
      return [e, this] { exec("ROLLBACK"); return e; };
    }
  }
  // Reads made while the COMMIT runs keep the snapshot from before it, so
  // nothing of the group shows before the group is acknowledged.
  if (reader_ && !reads_pinned_) {
    reads_pinned_ = run_on(reader_.get(), pin_begin_, "BEGIN").ok() &&
                    run_on(reader_.get(), pin_read_, "SELECT 1 FROM meta LIMIT 1").ok();
  }
  return [this, last_commit_us, floor_us]() -> Status {
    if (auto s = run(commit_, "COMMIT"); !s.ok()) {
      exec("ROLLBACK");
      return s;
    }
    last_commit_us_ = std::max(last_commit_us_, last_commit_us);
    clock_floor_us_ = floor_us;
    return {};
  };
}

void Store::end_group_reads() {
  if (reads_pinned_) {
    reads_pinned_ = false;
    run_on(reader_.get(), pin_end_, "COMMIT");
  }
  if (wal_frames_.load() >= kCheckpointFrames && !staging_) {
    // PASSIVE: never waits; what it cannot copy now is copied next time.
    if (sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) == SQLITE_OK) {
      wal_frames_.store(0);
    }
  }
}

Status Store::clear(const std::string& database) {
  auto s = prepare(clear_, "DELETE FROM documents WHERE db=?1");
  if (!s) return s.status();
  sqlite::ResetOnExit guard(**s);
  (*s)->bind(1, database);
  if ((*s)->step() != SQLITE_DONE) return error("clear");
  return {};
}

Status Store::clear_all() { return exec("DELETE FROM documents; DELETE FROM meta"); }

}  // namespace lc::firestore
