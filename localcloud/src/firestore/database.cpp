#include "firestore/database.hpp"

#include "common/json_text.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace lc::firestore {

using nlohmann::json;

namespace {
constexpr size_t kMaxDocumentBytes = 1024 * 1024;

int64_t wall_clock_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}
}  // namespace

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
  high_water_us_ = std::max(store_->last_commit_time(), wall_clock_us());
}

int64_t Database::read_time() {
  high_water_us_ = std::max(high_water_us_, wall_clock_us());
  return high_water_us_;
}

int64_t Database::next_commit_time() {
  high_water_us_ = std::max(high_water_us_ + 1, wall_clock_us());
  return high_water_us_;
}

bool Database::allows(const security::Principal* who, security::Op op, const std::string& path, const json* before,
                      const json* after) const {
  security::AccessRequest request;
  request.op = op;
  request.path = path;
  request.before = before;
  request.after = after;
  return policy_->allows(who, request);
}

Result<CommitResult> Database::apply(const std::string& database, std::vector<ChangedDocument>& changes,
                                     const std::vector<Write>& writes, const security::Principal* who, bool check) {
  const int64_t commit_us = next_commit_time();
  CommitResult result;
  result.commit_us = commit_us;
  std::vector<std::string> deleted;  // paths deleted earlier in this commit
  for (const auto& w : writes) {
    // An update needs the document to exist; after a delete in the same
    // commit that can only be a mistake of the caller.
    if (w.kind == Write::Kind::Update && w.exists == true &&
        std::find(deleted.begin(), deleted.end(), w.path) != deleted.end())
      return Status::error(Code::InvalidArgument,
                           "A document cannot be updated after it was deleted in the same commit: " + w.path);
    if (w.kind == Write::Kind::Delete) deleted.push_back(w.path);
    else if (w.kind == Write::Kind::Update) std::erase(deleted, w.path);
    auto it = std::find_if(changes.begin(), changes.end(), [&](const ChangedDocument& c) { return c.path == w.path; });
    if (it == changes.end()) {
      auto stored = store_->get(database, w.path);
      if (!stored) return stored.status();
      changes.push_back({w.path, *stored, *stored, {}});
      it = changes.end() - 1;
    }
    auto outcome = apply_write(it->after, w, commit_us);
    if (!outcome) return outcome.status();
    if (check && w.kind != Write::Kind::Verify) {
      const json* before = it->after ? &it->after->fields : nullptr;
      const json* after = outcome->after ? &outcome->after->fields : nullptr;
      security::Op op = w.kind == Write::Kind::Delete ? security::Op::Delete
                        : before                      ? security::Op::Update
                                                      : security::Op::Create;
      if (!allows(who, op, w.path, before, after)) return Status::error(Code::PermissionDenied, kPermissionDenied);
    }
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
  return result;
}

Result<CommitResult> Database::commit(const std::vector<Write>& writes, const security::Principal* who) {
  if (writes.size() > 500) return Status::error(Code::InvalidArgument, "A commit may hold at most 500 writes.");
  if (writes.empty()) {
    CommitResult r;
    r.commit_us = read_time();
    return r;
  }
  const std::string database = writes.front().database;
  for (const auto& w : writes) {
    if (w.database != database) return Status::error(Code::InvalidArgument, "All writes must target one database.");
  }
  std::vector<ChangedDocument> changes;
  auto result = apply(database, changes, writes, who, true);
  if (!result) return result;
  // Verify-only entries and untouched reads are not changes.
  std::vector<DocumentChange> stored;
  std::vector<ChangedDocument> real;
  for (auto& c : changes) {
    const bool touched = std::any_of(writes.begin(), writes.end(), [&](const Write& w) {
      return w.path == c.path && w.kind != Write::Kind::Verify;
    });
    if (!touched) continue;
    if (!c.before && !c.after) continue;  // delete of a missing document
    if (c.before && c.after && c.before->update_us == c.after->update_us) continue;  // nothing changed
    stored.emplace_back(c.path, c.after);
    real.push_back(std::move(c));
  }
  if (!stored.empty()) {
    if (auto s = store_->commit(database, stored, result->commit_us); !s.ok()) return s;
    notify(database, real, result->commit_us);
  }
  return result;
}

Result<std::optional<Document>> Database::get(const std::string& database, const std::string& path) {
  return store_->get(database, path);
}

Result<std::vector<Document>> Database::run_query(const Query& query) {
  auto candidates = query.all_descendants ? store_->list_group(query.database, query.collection, query.parent)
                                          : store_->list(query.database, query.collection_path());
  if (!candidates) return candidates.status();
  return query.run(std::move(*candidates));
}

Status Database::clear(const std::string& database) {
  auto scan = store_->list_all(database);
  if (!scan) return scan.status();
  std::vector<Document> docs = std::move(*scan);
  if (docs.empty()) return {};
  const int64_t commit_us = next_commit_time();
  std::vector<DocumentChange> stored;
  std::vector<ChangedDocument> changes;
  for (auto& d : docs) {
    stored.emplace_back(d.path, std::nullopt);
    changes.push_back({d.path, std::move(d), std::nullopt, {}});
  }
  if (auto s = store_->commit(database, stored, commit_us); !s.ok()) return s;
  notify(database, changes, commit_us);
  return {};
}

void Database::notify(const std::string& database, const std::vector<ChangedDocument>& changes, int64_t commit_us) {
  // Observers may register or leave while being told; iterate over a copy.
  const auto observers = observers_;
  for (auto* o : observers) {
    if (std::find(observers_.begin(), observers_.end(), o) == observers_.end()) continue;
    // One listener's failure must not fail the commit or the other listeners.
    try {
      o->on_commit(database, changes, commit_us);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "localcloud: a listener failed on a commit: %s\n", e.what());
    }
  }
}

void Database::add_observer(CommitObserver* o) { observers_.push_back(o); }
void Database::remove_observer(CommitObserver* o) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

}  // namespace lc::firestore
