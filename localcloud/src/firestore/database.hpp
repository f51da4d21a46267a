// The document database: atomic commits with preconditions and transforms,
// reads and queries, a monotonic clock for commit and read times, access
// checks through the policy seam, and commit notifications for listeners.
#pragma once

#include "firestore/document.hpp"
#include "firestore/indexes.hpp"
#include "firestore/query.hpp"
#include "firestore/status.hpp"
#include "firestore/store.hpp"
#include "firestore/sync_thread.hpp"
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
  // The last documentChange message made from it and the target it names:
  // listeners of one document often share their target id.
  mutable std::string change_message;
  mutable int32_t change_message_target = -1;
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
  // Listen targets held open on `database` (for the test-mode count).
  virtual size_t listen_targets(const std::string& database) const {
    (void)database;
    return 0;
  }
};

// What a commit's sender is told once the commit is durable (or failed).
using CommitDone = std::function<void(Result<CommitResult>)>;

// Commits sent one after another by one client (a write stream): once one
// fails, the later ones are refused without being applied.
struct CommitChain {
  bool failed = false;
};

// How commits are grouped. Without `defer` every commit is applied and made
// durable at once, on the caller's stack.
struct CommitPipeline {
  // Runs a task later on the event loop; commits sent before it runs form
  // one group. Must be safe to call from any thread.
  std::function<void(std::function<void()>)> defer;
  // The group's COMMIT (the disk sync) runs on its own thread; the loop
  // goes on reading requests, which form the next group.
  bool sync_off_loop = false;
};

class Database {
 public:
  Database(std::unique_ptr<Store> store, std::shared_ptr<security::AccessPolicy> policy);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void use_pipeline(CommitPipeline pipeline);

  // Applies all writes or none, then calls `done` once the outcome is
  // durable. Commits waiting together share one SQLite transaction, each in
  // its own savepoint (its preconditions and transforms see the commits
  // before it), and one sync; the senders hear of them before the listeners.
  // `who` is null for an anonymous caller.
  void commit_async(std::vector<Write> writes, std::optional<security::Principal> who, CommitDone done,
                    std::shared_ptr<CommitChain> chain = nullptr);
  // The same, waiting for the outcome.
  Result<CommitResult> commit(const std::vector<Write>& writes, const security::Principal* who);
  Result<std::optional<Document>> get(const std::string& database, const std::string& path);
  // Runs a query, without access checks (callers check List first). With
  // indexes required, a query that needs an undeclared composite index
  // fails with FAILED_PRECONDITION.
  Result<std::vector<Document>> run_query(const Query& query);
  void require_indexes(std::vector<CompositeIndex> declared) { indexes_ = std::move(declared); }
  // Deletes every document of a database (listeners see the deletions).
  Status clear(const std::string& database);

  // A read time: never before an earlier read or commit time, and strictly
  // before every later commit.
  int64_t read_time();

  // A read: one document (Get) or a query (List, with `query`). Rules that
  // read other documents see the stored state.
  bool allows(const security::Principal* who, security::Op op, const std::string& database, const std::string& path,
              const nlohmann::json* before, const Query* query = nullptr);

  void add_observer(CommitObserver* o);
  void remove_observer(CommitObserver* o);
  // Listen targets every client holds open on `database` right now.
  size_t listen_targets(const std::string& database) const;

  // Groups made durable so far (each one SQLite transaction).
  uint64_t groups_committed() const { return groups_committed_; }

 private:
  struct Pending {
    std::vector<Write> writes;
    std::optional<security::Principal> who;
    CommitDone done;
    std::shared_ptr<CommitChain> chain;
    std::optional<Result<CommitResult>> outcome;
    std::vector<ChangedDocument> changes;  // what it changed, for listeners
  };

  int64_t next_commit_time();
  Result<CommitResult> apply(const std::string& database, std::vector<ChangedDocument>& changes,
                             const std::vector<Write>& writes, const security::Principal* who, bool check);
  // Applies one commit inside the open group; its outcome and changes land in `c`.
  void stage(Pending& c);
  void schedule_group();
  // Stages every waiting commit and starts making them durable.
  void run_group();
  void finish_group(Status sealed);
  // Finishes the group in flight and runs every waiting commit, now.
  void drain();
  void notify(const std::string& database, const std::vector<ChangedDocument>& changes, int64_t commit_us);

  std::unique_ptr<Store> store_;
  std::shared_ptr<security::AccessPolicy> policy_;
  std::optional<std::vector<CompositeIndex>> indexes_;  // set: queries need their composite indexes
  std::vector<CommitObserver*> observers_;
  int64_t high_water_us_ = 0;
  // While a group is in flight reads see the state before it, so their
  // time is the one from before the group's commits.
  int64_t before_flight_us_ = 0;

  CommitPipeline pipeline_;
  std::vector<Pending> waiting_;
  std::vector<Pending> flight_;
  bool in_flight_ = false;
  bool finishing_ = false;  // answering a group and notifying its listeners
  bool group_scheduled_ = false;
  uint64_t flight_id_ = 0;
  uint64_t groups_committed_ = 0;
  // Tasks handed to the loop check this before touching the database.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Declared last: destroyed first, waiting for a sync still running.
  std::unique_ptr<SyncThread> sync_;
};

std::string resume_token(int64_t micros);

}  // namespace lc::firestore
