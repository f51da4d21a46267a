// Durable document storage in SQLite. One connection, used from the server's
// single event-loop thread. WAL journal with synchronous=FULL: a commit that
// returned has reached the disk and survives a kill or power loss.
#pragma once

#include "firestore/document.hpp"
#include "firestore/status.hpp"

#include "common/sqlite.hpp"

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
  // Largest commit time ever recorded (0 for a new store).
  int64_t last_commit_time() const { return last_commit_us_; }

 private:
  explicit Store(sqlite::Connection db) : db_(std::move(db)) {}
  Status exec(const char* sql);
  // The statement kept in `slot`, prepared on first use.
  Result<sqlite::Statement*> prepare(sqlite::Statement& slot, const char* sql);
  Status error(const char* what) const;
  Result<std::vector<Document>> read_rows(sqlite::Statement& stmt);

  sqlite::Connection db_;
  sqlite::Statement get_, list_, all_, group_, put_, del_, meta_put_, clear_;
  int64_t last_commit_us_ = 0;
};

}  // namespace lc::firestore
