/*
 * Applies document commits in groups that share one seal of the store, and answers reads, queries
 * and rule checks. A commit waits in waiting_, is staged under its own savepoint in run_group(),
 * and is answered in finish_group() once the group is sealed; observers are told after the
 * writers. At most one group is in flight, and the seal may run on a sync thread while new commits
 * queue up. drain() pushes everything through at once for callers that cannot wait. Commit times
 * come from one high-water mark that never goes back.
 */
#include "firestore/database.hpp"

#include "common/json_text.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace lc::firestore {

using nlohmann::json;

namespace {
// Measured on the compact JSON text of the fields; exactly 1048576 bytes still passes.
constexpr size_t kMaxDocumentBytes = 1024 * 1024;

// The system clock can be set back, so callers combine it with high_water_us_ rather than use it
// alone.
int64_t wall_clock_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}
}  // namespace

// Writes the time as eight bytes, most significant first, then base64. For 258 the last two bytes
// are 1 and 2 and the other six are 0.
std::string resume_token(int64_t micros) {
  std::string bytes(8, '\0');
  for (int i = 7; i >= 0; --i) {
    bytes[static_cast<size_t>(i)] = static_cast<char>(micros & 0xFF);
    micros >>= 8;
  }
  return base64_encode(bytes);
}

Database::Database(std::unique_ptr<Store> store, std::shared_ptr<security::AccessPolicy> policy)
    : store_(std::move(store)), policy_(std::move(policy)) {
  if (!policy_) policy_ = std::make_shared<security::AllowAll>();
  // Starting from the stored commit time keeps new commits later than the old ones even if the
  // clock was set back between runs.
  high_water_us_ = std::max(store_->last_commit_time(), wall_clock_us());
}

// Deferred tasks hold their own copy of alive_ and test it first, so one that runs after this
// returns without touching the object.
Database::~Database() {
  *alive_ = false;
  // A sync still running finishes before the store goes away.
  if (in_flight_ && sync_) sync_->wait();
}

// Drains first, so no group begun under the old pipeline is left to finish under the new one.
void Database::use_pipeline(CommitPipeline pipeline) {
  drain();
  pipeline_ = std::move(pipeline);
}

// While a group is in flight, this stays at the time taken before its commits, because they are
// not yet confirmed. Otherwise the mark moves up, and a later commit gets a greater time than any
// read already answered.
int64_t Database::read_time() {
  if (in_flight_) return before_flight_us_;
  high_water_us_ = std::max(high_water_us_, wall_clock_us());
  return high_water_us_;
}

// The +1 keeps commit times strictly increasing even when the clock stands still or goes back:
// with the mark at 1000 and the clock at 990, the result is 1001.
int64_t Database::next_commit_time() {
  high_water_us_ = std::max(high_water_us_ + 1, wall_clock_us());
  return high_water_us_;
}

namespace {

// Documents for rules that read others: the store as the request found it,
// and, for getAfter(), the request's own writes on top.
class StoreReader final : public security::DocumentReader {
 public:
  // Keeps references only, so the store, the database name and the changes must outlive the
  // reader. Null `changes` means there are no pending writes to lay on top.
  StoreReader(Store& store, const std::string& database, const std::vector<ChangedDocument>* changes)
      : store_(store), database_(database), changes_(changes) {}

  // The first member of the answer is true only when the store itself failed; a missing document
  // is an empty answer, so the two stay distinct.
  Read read(const std::string& path, bool after_request) const override {
    if (after_request && changes_) {
      for (const auto& c : *changes_) {
        if (c.path != path) continue;
        // A document the request deletes must read as missing here; falling through to the store
        // would bring back its old content.
        if (!c.after) return {};
        return {false, c.after->fields};
      }
    }
    auto stored = store_.get(database_, path);
    if (!stored) return {true, std::nullopt};
    if (!*stored) return {};
    return {false, (*stored)->fields};
  }

 private:
  Store& store_;
  const std::string& database_;
  const std::vector<ChangedDocument>* changes_;
};

// "projects/P/databases/D" → "D"
std::string database_id(const std::string& database) {
  auto slash = database.rfind('/');
  return slash == std::string::npos ? database : database.substr(slash + 1);
}

// What the rules may rely on about a query's documents: the fields its
// equality filters fix (at the top level or inside an AND).
void collect_equalities(const Filter& f, security::QueryConstraints& out) {
  // Other filter kinds add nothing, as their parts need not hold for every result: from `a == 1
  // AND (b == 2 OR c == 3)` only `a` is collected. Equality on the document name is left out too.
  if (f.kind == Filter::Kind::And) {
    for (const auto& inner : f.filters) collect_equalities(inner, out);
  } else if (f.kind == Filter::Kind::Field && f.op == Filter::Op::Equal && !is_name_path(f.field)) {
    out.equal.emplace_back(field_path_string(f.field), f.value);
  }
}

}  // namespace

// The request points at locals of this function (reader, budget, constraints), so it is valid only
// during the policy call.
bool Database::allows(const security::Principal* who, security::Op op, const std::string& database,
                      const std::string& path, const json* before, const Query* query) {
  StoreReader reader(*store_, database, nullptr);
  security::ReadBudget budget;
  security::QueryConstraints constraints;
  security::AccessRequest request;
  request.op = op;
  request.path = path;
  request.before = before;
  request.reader = &reader;
  request.budget = &budget;
  request.time_us = read_time();
  request.database = database_id(database);
  if (query) {
    if (query->where) collect_equalities(*query->where, constraints);
    constraints.limit = query->limit;
    constraints.offset = query->offset;
    constraints.collection_group = query->all_descendants;
    request.query = &constraints;
  }
  return policy_->allows(who, request);
}

// Works out a commit in memory: `changes` collects each touched document with its state before and
// after, and the store is only read. An error can leave `changes` half filled, so the caller must
// drop it then; stage() does so and rolls back its savepoint.
Result<CommitResult> Database::apply(const std::string& database, std::vector<ChangedDocument>& changes,
                                     const std::vector<Write>& writes, const security::Principal* who, bool check) {
  const int64_t commit_us = next_commit_time();
  CommitResult result;
  result.commit_us = commit_us;
  std::vector<std::string> deleted;  // paths deleted earlier in this commit
  // Each write is checked once the whole commit is applied, so that rules
  // reading with getAfter() see the other writes of the batch.
  struct Check {
    security::Op op;
    const std::string* path;
    std::optional<json> before, after;
  };
  std::vector<Check> checks;
  for (const auto& w : writes) {
    // An update needs the document to exist; after a delete in the same
    // commit that can only be a mistake of the caller.
    if (w.kind == Write::Kind::Update && w.exists == true &&
        std::find(deleted.begin(), deleted.end(), w.path) != deleted.end())
      return Status::error(Code::InvalidArgument,
                           "A document cannot be updated after it was deleted in the same commit: " + w.path);
    // Tracks the latest state of each path: delete, then a plain set, takes the path off the list
    // again, so a later update that requires the document to exist is accepted.
    if (w.kind == Write::Kind::Delete) deleted.push_back(w.path);
    else if (w.kind == Write::Kind::Update) std::erase(deleted, w.path);
    // Finds the entry of an earlier write to the same path, so several writes to one document
    // build on each other instead of each starting from the stored version.
    auto it = std::find_if(changes.begin(), changes.end(), [&](const ChangedDocument& c) { return c.path == w.path; });
    if (it == changes.end()) {
      auto stored = store_->get(database, w.path);
      if (!stored) return stored.status();
      // Both states start as the stored document. `before` stays as it is from here on, while
      // `after` moves forward with each write.
      changes.push_back({w.path, *stored, *stored, {}, {}, -1});
      // push_back may have moved the elements, so the iterator is taken afresh.
      it = changes.end() - 1;
    }
    auto outcome = apply_write(it->after, w, commit_us);
    if (!outcome) return outcome.status();
    if (check && w.kind != Write::Kind::Verify) {
      // The operation depends on the document as this write finds it, earlier writes included: two
      // sets of one new path are checked as Create, then Update.
      Check c{w.kind == Write::Kind::Delete ? security::Op::Delete
              : it->after                   ? security::Op::Update
                                            : security::Op::Create,
              &w.path, std::nullopt, std::nullopt};
      // Copied now because `it->after` is replaced at the end of this turn, while the rules run
      // only after the loop.
      if (it->after) c.before = it->after->fields;
      if (outcome->after && c.op != security::Op::Delete) c.after = outcome->after->fields;
      checks.push_back(std::move(c));
    }
    // Every write gets an entry, an empty object for deletes and verifies, so results line up with
    // writes by position.
    json wr = json::object();
    if (w.kind == Write::Kind::Update) {
      wr["updateTime"] = format_timestamp(outcome->after ? outcome->after->update_us : commit_us);
      if (!w.transforms.empty()) wr["transformResults"] = outcome->transform_results;
    }
    result.write_results.push_back(std::move(wr));
    // Same bound as the hosted service, so data that works here works there.
    if (outcome->after && dump(outcome->after->fields).size() > kMaxDocumentBytes)
      return Status::error(Code::InvalidArgument, "Document is larger than 1 MiB: " + w.path);
    if (w.kind != Write::Kind::Verify) it->after = std::move(outcome->after);
  }
  if (!checks.empty()) {
    StoreReader reader(*store_, database, &changes);
    security::ReadBudget budget;
    // One budget serves all checks of the commit, and its limit depends on whether the commit
    // holds more than one write.
    budget.limit = writes.size() > 1 ? security::kBatchReadLimit : security::kReadLimit;
    security::AccessRequest request;
    request.reader = &reader;
    request.budget = &budget;
    request.time_us = commit_us;
    request.database = database_id(database);
    for (const auto& c : checks) {
      request.op = c.op;
      request.path = *c.path;
      request.before = c.before ? &*c.before : nullptr;
      request.after = c.after ? &*c.after : nullptr;
      if (!policy_->allows(who, request)) return Status::error(Code::PermissionDenied, kPermissionDenied);
    }
  }
  return result;
}

// Refusals and empty commits are answered before this returns. The others are queued, and `done`
// runs when their group finishes, which may also be before this returns if the pipeline has no
// defer.
void Database::commit_async(std::vector<Write> writes, std::optional<security::Principal> who, CommitDone done,
                            std::shared_ptr<CommitChain> chain) {
  auto refuse = [&](Status s) {
    if (chain) chain->failed = true;
    done(std::move(s));
  };
  if (writes.size() > 500) return refuse(Status::error(Code::InvalidArgument, "A commit may hold at most 500 writes."));
  if (writes.empty()) {
    CommitResult r;
    r.commit_us = read_time();
    return done(std::move(r));
  }
  for (const auto& w : writes) {
    // stage() takes the database of the whole commit from its first write, so a mixed list cannot
    // go further.
    if (w.database != writes.front().database)
      return refuse(Status::error(Code::InvalidArgument, "All writes must target one database."));
  }
  waiting_.push_back({std::move(writes), std::move(who), std::move(done), std::move(chain), std::nullopt, {}});
  schedule_group();
}

// `done` refers to a local variable here, so the answer has to arrive before the return; drain()
// forces it when the group was deferred.
Result<CommitResult> Database::commit(const std::vector<Write>& writes, const security::Principal* who) {
  std::optional<Result<CommitResult>> outcome;
  commit_async(writes, who ? std::optional<security::Principal>(*who) : std::nullopt,
               [&outcome](Result<CommitResult> r) { outcome.emplace(std::move(r)); });
  if (!outcome) drain();
  if (!outcome) return Status::error(Code::Internal, "The commit was not applied.");
  return std::move(*outcome);
}

// Starts the next group unless one is in flight, being finished or already scheduled;
// finish_group() calls this again, so commits held back here are picked up then. With a defer
// hook, commits arriving before the task runs share its group.
void Database::schedule_group() {
  if (in_flight_ || finishing_ || group_scheduled_ || waiting_.empty()) return;
  if (!pipeline_.defer) return run_group();
  group_scheduled_ = true;
  pipeline_.defer([this, alive = alive_] {
    if (!*alive) return;
    group_scheduled_ = false;
    run_group();
  });
}

// Each commit gets a savepoint of its own, so a failed one is undone without losing the others in
// its group. It always leaves an outcome set, which run_group() and finish_group() read
// unconditionally.
void Database::stage(Pending& c) {
  if (c.chain && c.chain->failed) {
    c.outcome.emplace(Status::error(Code::Aborted, "An earlier write of this stream failed."));
    return;
  }
  const security::Principal* who = c.who ? &*c.who : nullptr;
  const std::string& database = c.writes.front().database;
  auto fail = [&](Status s) {
    if (c.chain) c.chain->failed = true;
    // Without changes, finish_group() has nothing to report to observers for this commit.
    c.changes.clear();
    c.outcome.emplace(std::move(s));
  };
  if (auto s = store_->savepoint(); !s.ok()) return fail(s);
  std::vector<ChangedDocument> changes;
  auto result = apply(database, changes, c.writes, who, true);
  if (!result) {
    store_->rollback_savepoint();
    return fail(result.status());
  }
  // Verify-only entries and untouched reads are not changes.
  std::vector<DocumentChange> stored;
  for (auto& ch : changes) {
    const bool touched = std::any_of(c.writes.begin(), c.writes.end(), [&](const Write& w) {
      return w.path == ch.path && w.kind != Write::Kind::Verify;
    });
    if (!touched) continue;
    if (!ch.before && !ch.after) continue;  // delete of a missing document
    if (ch.before && ch.after && ch.before->update_us == ch.after->update_us) continue;  // nothing changed
    // Copies path and content for the store before the next line moves the entry away.
    stored.emplace_back(ch.path, ch.after);
    c.changes.push_back(std::move(ch));
  }
  if (auto s = store_->stage(database, stored); !s.ok()) {
    store_->rollback_savepoint();
    return fail(s);
  }
  if (auto s = store_->release_savepoint(); !s.ok()) {
    store_->rollback_savepoint();
    return fail(s);
  }
  c.outcome.emplace(std::move(*result));
}

// Takes all waiting commits as one group, stages them in order and seals them together, either
// right here or on the sync thread.
void Database::run_group() {
  // Checked again because a deferred task can run after drain() has already emptied the queue or
  // while another group is in flight.
  if (in_flight_ || waiting_.empty()) return;
  flight_ = std::move(waiting_);
  waiting_.clear();
  // Must come before staging, which raises the high-water mark: read_time() reports this value
  // until the group finishes.
  before_flight_us_ = read_time();
  if (auto s = store_->begin_group(); !s.ok()) {
    for (auto& c : flight_) {
      if (c.chain) c.chain->failed = true;
      c.outcome.emplace(s);
    }
    // finish_group() is still the one place that answers writers, so a group that could not begin
    // goes through it as well.
    in_flight_ = true;
    return finish_group(s);
  }
  int64_t last_us = 0;
  bool wrote = false;
  for (auto& c : flight_) {
    stage(c);
    if (c.outcome->ok()) {
      last_us = std::max(last_us, (*c.outcome)->commit_us);
      wrote = wrote || !c.changes.empty();
    }
  }
  in_flight_ = true;
  // Tells a late completion which group it belongs to: if drain() finished group 7 and group 8 is
  // now in flight, the task for 7 sees another id and returns.
  const uint64_t id = ++flight_id_;
  auto seal = store_->seal_group(wrote ? last_us : 0);
  // A group that changed nothing, for instance because every commit was refused, is sealed in
  // place without the sync thread.
  if (!wrote || !pipeline_.sync_off_loop) return finish_group(seal());
  if (!sync_) sync_ = std::make_unique<SyncThread>();
  // Completion only posts a task through defer, and that task finishes the group. The hook is
  // copied because drain() takes pipeline_.defer away for a while.
  sync_->start(std::move(seal), [this, alive = alive_, id, defer = pipeline_.defer] {
    defer([this, alive, id] {
      // drain() may have finished this group already.
      if (!*alive || !in_flight_ || id != flight_id_) return;
      finish_group(sync_->wait());
    });
  });
}

void Database::finish_group(Status sealed) {
  store_->end_group_reads();
  // Moved to a local so that flight_ is free again before any callback runs.
  auto group = std::move(flight_);
  flight_.clear();
  in_flight_ = false;
  // A commit made by an answer below waits for the next group, so its
  // changes cannot reach listeners before this group's.
  finishing_ = true;
  // One notification per database for the whole group: its commits became
  // visible together. A document changed twice keeps its first `before`
  // and its last `after`.
  std::vector<std::pair<std::string, std::vector<ChangedDocument>>> by_database;
  std::vector<int64_t> last_us;
  if (sealed.ok()) {
    ++groups_committed_;
    for (auto& c : group) {
      if (!c.outcome->ok() || c.changes.empty()) continue;
      const std::string& database = c.writes.front().database;
      auto it = std::find_if(by_database.begin(), by_database.end(), [&](const auto& d) { return d.first == database; });
      if (it == by_database.end()) {
        by_database.emplace_back(database, std::vector<ChangedDocument>{});
        last_us.push_back(0);
        it = by_database.end() - 1;
      }
      auto& merged = it->second;
      // Commits are visited in staging order with rising times, so the last assignment is the
      // latest time for that database.
      last_us[static_cast<size_t>(it - by_database.begin())] = (*c.outcome)->commit_us;
      for (auto& ch : c.changes) {
        auto same = std::find_if(merged.begin(), merged.end(), [&](const ChangedDocument& m) { return m.path == ch.path; });
        if (same == merged.end()) merged.push_back(std::move(ch));
        else {
          // Changes v1 to v2 and v2 to v3 become v1 to v3. The remaining fields return to their
          // starting values, so nothing prepared for the earlier `after` stays attached.
          same->after = std::move(ch.after);
          same->after_json.clear();
          same->change_message.clear();
          same->change_message_target = -1;
        }
      }
    }
  } else {
    for (auto& c : group) {
      // A commit that failed on its own keeps its own error; only those that had succeeded take on
      // the seal's failure.
      if (!c.outcome->ok()) continue;
      if (c.chain) c.chain->failed = true;
      c.outcome.emplace(sealed);
    }
  }
  // The writers hear of their commits before the listeners do.
  for (auto& c : group) {
    // Caught for each writer, so one throwing callback does not keep the rest from being answered.
    try {
      c.done(std::move(*c.outcome));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "localcloud: answering a commit failed: %s\n", e.what());
    }
  }
  for (size_t i = 0; i < by_database.size(); ++i) {
    auto& changes = by_database[i].second;
    // A document created and deleted within one group has neither state left, so observers hear
    // nothing of it.
    std::erase_if(changes, [](const ChangedDocument& c) { return !c.before && !c.after; });
    if (!changes.empty()) notify(by_database[i].first, changes, last_us[i]);
  }
  // Cleared before scheduling, since schedule_group() does nothing while it is set; commits queued
  // by the callbacks above start here.
  finishing_ = false;
  schedule_group();
}

// Loops because answers and observers may queue further commits. Afterwards nothing is waiting or
// in flight.
void Database::drain() {
  while (in_flight_ || !waiting_.empty()) {
    if (in_flight_) {
      // Waits for the sync itself instead of its posted task, which later finds the group gone and
      // does nothing.
      finish_group(sync_ ? sync_->wait() : Status{});
      continue;
    }
    group_scheduled_ = false;
    // With the hook gone and off-loop sync switched off, run_group() stages, seals and answers
    // before it returns; both settings are put back afterwards.
    auto defer = std::move(pipeline_.defer);
    pipeline_.defer = nullptr;
    const bool off_loop = pipeline_.sync_off_loop;
    pipeline_.sync_off_loop = false;
    run_group();
    pipeline_.defer = std::move(defer);
    pipeline_.sync_off_loop = off_loop;
  }
}

Result<std::optional<Document>> Database::get(const std::string& database, const std::string& path) {
  return store_->get(database, path);
}

// When indexes_ is set, a query that fails check_index() is refused before any document is read.
// Otherwise the whole collection, or collection group, is loaded and the query runs over it in
// memory.
Result<std::vector<Document>> Database::run_query(const Query& query) {
  if (indexes_) {
    if (auto s = check_index(query, *indexes_); !s.ok()) return s;
  }
  auto candidates = query.all_descendants ? store_->list_group(query.database, query.collection, query.parent)
                                          : store_->list(query.database, query.collection_path());
  if (!candidates) return candidates.status();
  return query.run(std::move(*candidates));
}

// Deletes all documents of one database in a single store commit, outside the group pipeline and
// without asking the policy. Draining first settles earlier commits, so the scan sees them. An
// empty database yields success without a notification.
Status Database::clear(const std::string& database) {
  drain();
  auto scan = store_->list_all(database);
  if (!scan) return scan.status();
  std::vector<Document> docs = std::move(*scan);
  if (docs.empty()) return {};
  const int64_t commit_us = next_commit_time();
  std::vector<DocumentChange> stored;
  std::vector<ChangedDocument> changes;
  for (auto& d : docs) {
    stored.emplace_back(d.path, std::nullopt);
    changes.push_back({d.path, std::move(d), std::nullopt, {}, {}, -1});
  }
  // On failure this returns before observers are told.
  if (auto s = store_->commit(database, stored, commit_us); !s.ok()) return s;
  notify(database, changes, commit_us);
  return {};
}

void Database::notify(const std::string& database, const std::vector<ChangedDocument>& changes, int64_t commit_us) {
  // Observers may register or leave while being told; iterate over a copy.
  const auto observers = observers_;
  for (auto* o : observers) {
    // Skips an observer that an earlier one removed during this round, as its pointer may no
    // longer be valid. One added meanwhile is first told of the next commit.
    if (std::find(observers_.begin(), observers_.end(), o) == observers_.end()) continue;
    // One listener's failure must not fail the commit or the other listeners.
    try {
      o->on_commit(database, changes, commit_us);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "localcloud: a listener failed on a commit: %s\n", e.what());
    }
  }
}

// The pointer is not owned, so an observer must be removed before it is destroyed.
void Database::add_observer(CommitObserver* o) { observers_.push_back(o); }
size_t Database::listen_targets(const std::string& database) const {
  size_t total = 0;
  for (const auto* o : observers_) total += o->listen_targets(database);
  return total;
}
// Drops every entry for this observer, so one call undoes repeated registration.
void Database::remove_observer(CommitObserver* o) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

}  // namespace lc::firestore
