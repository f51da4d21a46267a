// RAII around SQLite handles: a connection and prepared statements, shared
// by the document store and the account store.
#pragma once

#include "common/files.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace lc::sqlite {

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// One prepared statement, finalized on destruction. A statement kept for
// reuse is reset (and its bindings cleared) with reset(). Text is bound by
// copy, so callers' temporaries may go away before step().
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, const char* sql);

  bool ok() const { return stmt_ != nullptr; }
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, std::int64_t value);
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step();
  std::string text(int column) const;
  std::int64_t int64(int column) const;
  void reset();
  // SQLite's message for the last failure on this statement's connection.
  std::string error() const;

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
  };
  sqlite3* db_ = nullptr;
  std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
};

// Resets a kept statement when the scope ends, whatever the outcome.
class ResetOnExit {
 public:
  explicit ResetOnExit(Statement& s) : s_(s) {}
  ~ResetOnExit() { s_.reset(); }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;

 private:
  Statement& s_;
};

// Runs SQL without results; fails with SQLite's message.
Result<Done> exec(sqlite3* db, const char* sql);

// What `PRAGMA quick_check` finds in an open database. A file that is not a
// database at all counts as damaged; a busy or unreadable one does not.
struct QuickCheck {
  enum class Verdict { Sound, Damaged, Unchecked };
  Verdict verdict = Verdict::Unchecked;
  std::string detail;  // SQLite's finding or error, on one line
};
QuickCheck quick_check(sqlite3* db);

// Checks a database file before the server opens it for writing. A damaged
// file is refused, never reset: SQLite treats a write-ahead log with a bad
// header as empty (and starts a new one over it), and writing into a damaged
// database spreads the damage.
//
// Succeeds when the file may be opened: it is a sound database, or it does
// not exist yet, or it is empty (zero bytes hold nothing to lose, and the
// server creates the file itself before SQLite writes its first page).
// Otherwise fails with a message that names the file, says what is wrong and
// that the file was left untouched. It only reads: the database is opened
// read-only and closed without a checkpoint, so even its write-ahead log
// stays as found.
Result<Done> check_database_file(const std::string& path);

// Makes a new database in write-ahead-log mode at `path` holding `schema`
// (SQL run in one transaction), readable as `access` says. It is built under a
// temporary name without a sync per step, then synced once and renamed into
// place, so a new file costs two syncs instead of about eight, and a crash
// leaves either no database or a whole one. Does nothing when there is
// already something to keep: a non-empty file, or a write-ahead log beside
// it. Fails with what went wrong.
Result<Done> create_if_new(const std::string& path, files::Access access, const std::string& schema);

}  // namespace lc::sqlite
