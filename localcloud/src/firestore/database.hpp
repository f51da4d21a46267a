// The document database: atomic commits with preconditions and transforms,
// reads and queries, a monotonic clock for commit and read times, access
// checks through the policy seam, and commit notifications for listeners.
#pragma once

#include "firestore/document.hpp"
#include "firestore/query.hpp"
#include "firestore/status.hpp"
#include "firestore/store.hpp"
#include "firestore/write.hpp"
#include "security/access.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lc::firestore {

struct ChangedDocument {
  std::string path;
  std::optional<Document> before;
  std::optional<Document> after;
  // `after` as ASCII JSON text, made by the first listener that sends it.
  mutable std::string after_json;
};

struct CommitResult {
  int64_t commit_us = 0;
  nlohmann::json write_results = nlohmann::json::array();  // REST form, one per write
};

class CommitObserver {
 public:
  virtual ~CommitObserver() = default;
  virtual void on_commit(const std::string& database, const std::vector<ChangedDocument>& changes,
                         int64_t commit_us) = 0;
};

class Database {
 public:
  Database(std::unique_ptr<Store> store, std::shared_ptr<security::AccessPolicy> policy);

  // Applies all writes or none. `who` is null for an anonymous caller.
  Result<CommitResult> commit(const std::vector<Write>& writes, const security::Principal* who);
  Result<std::optional<Document>> get(const std::string& database, const std::string& path);
  // Runs a query, without access checks (callers check List first).
  Result<std::vector<Document>> run_query(const Query& query);
  // Deletes every document of a database (listeners see the deletions).
  Status clear(const std::string& database);

  // A read time: never before an earlier read or commit time, and strictly
  // before every later commit.
  int64_t read_time();

  bool allows(const security::Principal* who, security::Op op, const std::string& path,
              const nlohmann::json* before, const nlohmann::json* after) const;

  void add_observer(CommitObserver* o);
  void remove_observer(CommitObserver* o);

 private:
  int64_t next_commit_time();
  Result<CommitResult> apply(const std::string& database, std::vector<ChangedDocument>& changes,
                             const std::vector<Write>& writes, const security::Principal* who, bool check);
  void notify(const std::string& database, const std::vector<ChangedDocument>& changes, int64_t commit_us);

  std::unique_ptr<Store> store_;
  std::shared_ptr<security::AccessPolicy> policy_;
  std::vector<CommitObserver*> observers_;
  int64_t high_water_us_ = 0;
};

std::string resume_token(int64_t micros);

}  // namespace lc::firestore
