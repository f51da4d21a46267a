#include "firestore/store.hpp"

namespace lc::firestore {

namespace {

// Binds text by copy so callers' temporaries may go away before the step.
void bind_text(sqlite3_stmt* s, int i, const std::string& v) {
  sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

std::string column_text(sqlite3_stmt* s, int i) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

// Resets a cached statement when the scope ends, whatever the outcome.
struct ResetGuard {
  sqlite3_stmt* s;
  ~ResetGuard() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

}  // namespace

Status Store::error(const char* what) const {
  return Status::error(Code::Internal, std::string("Storage error (") + what + "): " + sqlite3_errmsg(db_.get()));
}

Status Store::exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "unknown";
    sqlite3_free(message);
    return Status::error(Code::Internal, "Storage error: " + text);
  }
  return {};
}

Result<sqlite3_stmt*> Store::prepare(Statement& slot, const char* sql) {
  if (!slot) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql, -1, &s, nullptr) != SQLITE_OK) return error("prepare");
    slot.reset(s);
  }
  return slot.get();
}

Result<std::unique_ptr<Store>> Store::open(const std::string& file) {
  sqlite3* raw = nullptr;
  const std::string target = file.empty() ? ":memory:" : file;
  const int rc = sqlite3_open_v2(target.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  SqliteHandle db(raw);
  if (rc != SQLITE_OK) {
    return Status::error(Code::Internal,
                         "Cannot open " + target + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory"));
  }
  std::unique_ptr<Store> store(new Store(std::move(db)));
  sqlite3_busy_timeout(store->db_.get(), 5000);
  // WAL keeps readers and the writer apart; FULL syncs the WAL on every
  // commit, so an acknowledged write is on disk before the client hears of it.
  for (const char* sql : {
           "PRAGMA journal_mode=WAL;",
           "PRAGMA synchronous=FULL;",
           "PRAGMA foreign_keys=OFF;",
           "CREATE TABLE IF NOT EXISTS documents ("
           " db TEXT NOT NULL, path TEXT NOT NULL, parent TEXT NOT NULL, collection TEXT NOT NULL,"
           " fields TEXT NOT NULL, create_us INTEGER NOT NULL, update_us INTEGER NOT NULL,"
           " PRIMARY KEY (db, path)) WITHOUT ROWID;",
           "CREATE INDEX IF NOT EXISTS documents_parent ON documents (db, parent);",
           "CREATE INDEX IF NOT EXISTS documents_collection ON documents (db, collection);",
           "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);",
       }) {
    if (auto s = store->exec(sql); !s.ok()) return s;
  }
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(store->db_.get(), "SELECT value FROM meta WHERE key='last_commit_us'", -1, &q, nullptr) ==
      SQLITE_OK) {
    Statement guard(q);
    if (sqlite3_step(q) == SQLITE_ROW) store->last_commit_us_ = sqlite3_column_int64(q, 0);
  }
  return store;
}

Result<std::vector<Document>> Store::read_rows(sqlite3_stmt* s) {
  std::vector<Document> out;
  while (true) {
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return error("read");
    Document d;
    d.path = column_text(s, 0);
    d.fields = nlohmann::json::parse(column_text(s, 1), nullptr, false);
    if (d.fields.is_discarded() || !d.fields.is_object())
      return Status::error(Code::DataLoss, "Stored document is corrupt: " + d.path);
    d.create_us = sqlite3_column_int64(s, 2);
    d.update_us = sqlite3_column_int64(s, 3);
    out.push_back(std::move(d));
  }
  return out;
}

Result<std::optional<Document>> Store::get(const std::string& database, const std::string& path) {
  auto s = prepare(get_, "SELECT path, fields, create_us, update_us FROM documents WHERE db=?1 AND path=?2");
  if (!s) return s.status();
  ResetGuard guard{*s};
  bind_text(*s, 1, database);
  bind_text(*s, 2, path);
  auto rows = read_rows(*s);
  if (!rows) return rows.status();
  if (rows->empty()) return std::optional<Document>();
  return std::optional<Document>(std::move(rows->front()));
}

Result<std::vector<Document>> Store::list(const std::string& database, const std::string& collection_path) {
  auto s = prepare(list_, "SELECT path, fields, create_us, update_us FROM documents WHERE db=?1 AND parent=?2");
  if (!s) return s.status();
  ResetGuard guard{*s};
  bind_text(*s, 1, database);
  bind_text(*s, 2, collection_path);
  return read_rows(*s);
}

Result<std::vector<Document>> Store::list_all(const std::string& database) {
  auto s = prepare(all_, "SELECT path, fields, create_us, update_us FROM documents WHERE db=?1");
  if (!s) return s.status();
  ResetGuard guard{*s};
  bind_text(*s, 1, database);
  return read_rows(*s);
}

Result<std::vector<Document>> Store::list_group(const std::string& database, const std::string& collection_id,
                                                const std::string& under) {
  auto s = prepare(group_, "SELECT path, fields, create_us, update_us FROM documents WHERE db=?1 AND collection=?2");
  if (!s) return s.status();
  ResetGuard guard{*s};
  bind_text(*s, 1, database);
  bind_text(*s, 2, collection_id);
  auto rows = read_rows(*s);
  if (!rows || under.empty()) return rows;
  std::vector<Document> out;
  for (auto& d : *rows)
    if (d.path.rfind(under + "/", 0) == 0) out.push_back(std::move(d));
  return out;
}

Status Store::commit(const std::string& database, const std::vector<DocumentChange>& changes, int64_t commit_us) {
  auto put = prepare(put_,
                     "INSERT OR REPLACE INTO documents (db, path, parent, collection, fields, create_us, update_us)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (!put) return put.status();
  auto del = prepare(del_, "DELETE FROM documents WHERE db=?1 AND path=?2");
  if (!del) return del.status();
  auto meta = prepare(meta_put_, "INSERT OR REPLACE INTO meta (key, value) VALUES ('last_commit_us', ?1)");
  if (!meta) return meta.status();

  if (auto s = exec("BEGIN IMMEDIATE"); !s.ok()) return s;
  auto fail = [&](const char* what) {
    Status e = error(what);
    exec("ROLLBACK");
    return e;
  };
  for (const auto& [path, doc] : changes) {
    if (doc) {
      ResetGuard guard{*put};
      bind_text(*put, 1, database);
      bind_text(*put, 2, path);
      bind_text(*put, 3, parent_collection(path));
      bind_text(*put, 4, collection_id(path));
      bind_text(*put, 5, doc->fields.dump());
      sqlite3_bind_int64(*put, 6, doc->create_us);
      sqlite3_bind_int64(*put, 7, doc->update_us);
      if (sqlite3_step(*put) != SQLITE_DONE) return fail("write");
    } else {
      ResetGuard guard{*del};
      bind_text(*del, 1, database);
      bind_text(*del, 2, path);
      if (sqlite3_step(*del) != SQLITE_DONE) return fail("delete");
    }
  }
  {
    ResetGuard guard{*meta};
    sqlite3_bind_int64(*meta, 1, commit_us);
    if (sqlite3_step(*meta) != SQLITE_DONE) return fail("clock");
  }
  if (auto s = exec("COMMIT"); !s.ok()) {
    exec("ROLLBACK");
    return s;
  }
  last_commit_us_ = std::max(last_commit_us_, commit_us);
  return {};
}

Status Store::clear(const std::string& database) {
  auto s = prepare(clear_, "DELETE FROM documents WHERE db=?1");
  if (!s) return s.status();
  ResetGuard guard{*s};
  bind_text(*s, 1, database);
  if (sqlite3_step(*s) != SQLITE_DONE) return error("clear");
  return {};
}

}  // namespace lc::firestore
