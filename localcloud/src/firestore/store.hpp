// Durable document storage in SQLite. One connection, used from the server's
// single event-loop thread. WAL journal with synchronous=FULL: a commit that
// returned has reached the disk and survives a kill or power loss.
#pragma once

#include "firestore/document.hpp"
#include "firestore/status.hpp"

#include "common/sqlite.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lc::firestore {

// One change of a commit: the document path and its new state (nullopt = deleted).
using DocumentChange = std::pair<std::string, std::optional<Document>>;

class Store {
 public:
  // `file` empty = in memory.
  static Result<std::unique_ptr<Store>> open(const std::string& file);

  Result<std::optional<Document>> get(const std::string& database, const std::string& path);
  // Documents directly in a collection ("rooms/r1/members").
  Result<std::vector<Document>> list(const std::string& database, const std::string& collection_path);
  // Documents of every collection named `collection_id` below `under` ("" = everywhere).
  Result<std::vector<Document>> list_group(const std::string& database, const std::string& collection_id,
                                           const std::string& under);
  // Every document of a database.
  Result<std::vector<Document>> list_all(const std::string& database);
  // Applies all changes in one SQLite transaction and records the commit time.
  Status commit(const std::string& database, const std::vector<DocumentChange>& changes, int64_t commit_us);
  // Removes every document of a database.
  Status clear(const std::string& database);
  // Removes every document of every database (a test starts each case empty
  // without paying for a new schema).
  Status clear_all();
  // No commit ever had a later time (0 for a new store). After a restart
  // this may be up to kClockFloorAheadUs past the last commit.
  int64_t last_commit_time() const { return last_commit_us_; }
  static constexpr int64_t kClockFloorAheadUs = 1'000'000;

  // Group commit: several commits share one write transaction (and so one
  // sync). begin_group() opens it; until seal_group() every read sees the
  // writes staged so far. Each commit is staged inside its own savepoint, so
  // one that fails leaves the others of the group untouched.
  Status begin_group();
  Status savepoint();
  Status release_savepoint();
  // Undoes what was staged since savepoint() and drops the savepoint.
  Status rollback_savepoint();
  Status stage(const std::string& database, const std::vector<DocumentChange>& changes);
  // Ends staging and returns the work that makes the group durable (COMMIT,
  // or ROLLBACK when it fails). While that work runs, possibly on another
  // thread, the store must not be used except for reads, which see the
  // state from before the group until end_group_reads().
  std::function<Status()> seal_group(int64_t last_commit_us);
  // Releases the reads pinned for the group and, once the write-ahead log
  // has grown past kCheckpointFrames, copies it back into the database.
  void end_group_reads();

  // SQLite's own automatic checkpoint size, in pages.
  static constexpr int kCheckpointFrames = 1000;

 private:
  // Statements reading through one connection.
  struct Reads {
    sqlite::Statement get, list, all, group;
  };
  explicit Store(sqlite::Connection db) : db_(std::move(db)) {}
  Status exec(const char* sql);
  Status exec_on(sqlite3* db, const char* sql);
  // Runs one statement to its end, prepared once into `slot`: the
  // transaction statements run for every commit.
  Status run(sqlite::Statement& slot, const char* sql) { return run_on(db_.get(), slot, sql); }
  Status run_on(sqlite3* db, sqlite::Statement& slot, const char* sql);
  // The statement kept in `slot`, prepared on first use.
  Result<sqlite::Statement*> prepare(sqlite::Statement& slot, const char* sql);
  Result<sqlite::Statement*> prepare_on(sqlite3* db, sqlite::Statement& slot, const char* sql);
  // Logs SQLite's message for `db` (the writer by default).
  Status error(const char* what, sqlite3* db = nullptr) const;
  Result<std::vector<Document>> read_rows(sqlite::Statement& stmt);
  // Reads go to the writer while a group is staged (or when there is no
  // separate reader, in memory), otherwise to the reader.
  bool reads_on_writer() const { return staging_ || !reader_; }
  sqlite3* read_db() const { return reads_on_writer() ? db_.get() : reader_.get(); }
  Reads& reads() { return reads_on_writer() ? writer_reads_ : reader_reads_; }
  Status write_rows(const std::string& database, const std::vector<DocumentChange>& changes);

  sqlite::Connection db_;
  // A second, read-only connection to the same file: it serves reads while
  // the writer is busy making a group durable.
  sqlite::Connection reader_;
  Reads writer_reads_, reader_reads_;
  sqlite::Statement put_, del_, meta_put_, clear_;
  sqlite::Statement begin_, commit_, savepoint_, release_, rollback_to_;
  sqlite::Statement pin_begin_, pin_read_, pin_end_;
  bool staging_ = false;
  bool reads_pinned_ = false;
  int64_t last_commit_us_ = 0;
  // The floor stored in meta (under its old key, last_commit_us).
  int64_t clock_floor_us_ = 0;
  // Pages in the write-ahead log after the last commit (set by SQLite's WAL
  // hook, on whichever thread ran the COMMIT).
  std::atomic<int> wal_frames_{0};
};

}  // namespace lc::firestore
