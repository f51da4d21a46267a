/*
 * Serves one client's listen and write streams on top of a shared Database. A listen target is
 * built in add_target from a first read and then kept current by on_commit, which compares a
 * commit with the members map, the record of what the client holds; a batch that sent something is
 * closed by a global snapshot. The write stream hands its writes to commit_async and answers from
 * the callback, sharing State and a commit chain with commits still running. Errors come in two
 * kinds: target_error ends one target and leaves the stream open, while fail reports a stream
 * error and returns a non-ok status.
 */
#include "firestore/streams.hpp"

#include "common/json_text.hpp"

#include <set>

namespace lc::firestore {

using nlohmann::json;

namespace {
Status bad(std::string message) { return Status::error(Code::InvalidArgument, std::move(message)); }
// Targets one Listen stream may hold; each keeps its result set's names.
constexpr size_t kMaxTargets = 100;
}  // namespace

// ---------------------------------------------------------------- Listen

ListenStream::ListenStream(Database& db, std::string database, Authenticate auth, Send send)
    : db_(db), database_(std::move(database)), auth_(std::move(auth)), send_(std::move(send)) {
  // From here on the database can call on_commit on this object, so registration comes after the
  // members are set.
  db_.add_observer(this);
}

// The database was given a plain pointer to this object, so it has to be withdrawn before the
// members go. db_ is a reference and must outlive the stream.
ListenStream::~ListenStream() { db_.remove_observer(this); }

void ListenStream::send(const json& message) const { send_(dump_ascii(message)); }

// Reports a failed target as a REMOVE with a cause. It leaves targets_ alone: add_target calls it
// before storing the new target, and on_commit erases the entry itself.
void ListenStream::target_error(int32_t id, const Status& status) {
  log_refusal("a Listen target", status);
  send(json{{"targetChange",
              {{"targetChangeType", "REMOVE"},
               {"targetIds", {id}},
               {"cause", {{"code", static_cast<int>(status.code)}, {"message", status.message}}}}}});
}

// Sets no flag, unlike the write stream's fail: the non-ok status returned through handle is what
// tells the caller to stop.
Status ListenStream::fail(Status status) const {
  log_refusal("a Listen request", status);
  send(stream_error(status));
  return status;
}

void ListenStream::global_snapshot(int64_t read_us) {
  // Every listener of a commit sends the same snapshot: render it once.
  thread_local int64_t last_us = -1;
  // The text holds only a token and a time, both made from read_us, and names no target or client,
  // so all streams on one thread can share it. Being thread_local, it needs no lock.
  thread_local std::string last_text;
  if (read_us != last_us) {
    last_text = dump_ascii(
        json{{"targetChange", {{"resumeToken", resume_token(read_us)}, {"readTime", format_timestamp(read_us)}}}});
    last_us = read_us;
  }
  send_(last_text);
}

namespace {
// Splices the document in as text, so one rendering can serve many messages without being parsed
// or dumped again. document_json must already be complete JSON.
std::string document_change(const std::string& document_json, int32_t id) {
  return R"({"documentChange":{"document":)" + document_json + R"(,"targetIds":[)" + std::to_string(id) + "]}}";
}
}  // namespace

void ListenStream::emit_change(const Document& doc, int32_t id) {
  send_(document_change(dump_ascii(doc.to_json(database_)), id));
}

// Caches at two levels inside the change: the document text, which fits any listener of this
// database, and the whole message, which fits one target id. Another id rebuilds only the cheap
// wrapper. change.after must be set; on_commit calls this only for changes that have it.
void ListenStream::emit_change(const ChangedDocument& change, int32_t id) {
  if (change.change_message_target != id || change.change_message.empty()) {
    if (change.after_json.empty()) change.after_json = dump_ascii(change.after->to_json(database_));
    change.change_message = document_change(change.after_json, id);
    change.change_message_target = id;
  }
  send_(change.change_message);
}

// A resumeToken that is a string wins over readTime: if it can't be decoded the result is nullopt
// at once, and readTime is not tried.
std::optional<int64_t> ListenStream::resume_point(const json& target) {
  if (auto it = target.find("resumeToken"); it != target.end() && it->is_string()) {
    auto bytes = base64_decode(it->get_ref<const std::string&>());
    if (!bytes || bytes->size() != 8) return std::nullopt;
    int64_t micros = 0;
    // Reads the eight bytes with the highest first: 00 00 00 00 00 00 01 02 gives 1 * 256 + 2 =
    // 258. The shift is done unsigned because a set top bit would overflow a signed value; such a
    // token comes out negative and add_target then treats it as unusable.
    for (unsigned char c : *bytes) micros = static_cast<int64_t>(static_cast<uint64_t>(micros) << 8 | c);
    return micros;
  }
  if (auto it = target.find("readTime"); it != target.end() && it->is_string())
    return parse_timestamp(it->get_ref<const std::string&>());
  return std::nullopt;
}

Status ListenStream::handle(const json& request) {
  // Every refusal is answered: a request dropped in silence leaves the client
  // waiting for a target that never comes.
  if (!request.is_object()) return fail(bad("Invalid listen request."));
  if (auto it = request.find("database"); it != request.end()) {
    if (!it->is_string() || *it != database_) return fail(bad("The request names another database than the stream."));
  }
  if (auto it = request.find("removeTarget"); it != request.end()) {
    if (!it->is_number_integer()) return fail(bad("Invalid removeTarget."));
    const auto id = it->get<int32_t>();
    // Removing an id that is not held erases nothing and is still answered with REMOVE.
    targets_.erase(id);
    send(json{{"targetChange", {{"targetChangeType", "REMOVE"}, {"targetIds", {id}}}}});
    return {};
  }
  if (auto it = request.find("addTarget"); it != request.end()) return add_target(*it);
  return fail(bad("A listen request needs addTarget or removeTarget."));
}

// Works in a fixed order: check the id and the caller, read and authorise, send the first result,
// and only then store the target. A problem with the target itself is sent through target_error
// and returns ok, so the stream's other targets carry on.
Status ListenStream::add_target(const json& t) {
  if (!t.is_object() || !t.contains("targetId") || !t.at("targetId").is_number_integer())
    return fail(bad("A target needs a numeric targetId."));
  const auto id = t.at("targetId").get<int32_t>();
  // An id already held may be added again at the limit, since it replaces its entry and does not
  // grow the map.
  if (targets_.size() >= kMaxTargets && !targets_.count(id)) {
    target_error(id, Status::error(Code::ResourceExhausted, "Too many listeners on one stream."));
    return {};
  }
  {
    auto who = auth_();
    if (!who.ok()) return fail(Status::error(Code::Unauthenticated, who.error));
    // Replaces the principal for the whole stream: on_commit uses the latest one to check document
    // targets, including those added earlier.
    principal_ = who.principal;
  }
  const security::Principal* who = principal_ ? &*principal_ : nullptr;
  const bool resume = t.contains("resumeToken") || t.contains("readTime");
  // The version the client holds (-1: none): changes after it are all it needs.
  const int64_t since_us = resume ? resume_point(t).value_or(-1) : -1;

  Target target;
  target.id = id;
  std::vector<Document> results;
  if (auto d = t.find("documents"); d != t.end()) {
    const json list = d->is_object() ? d->value("documents", json()) : json();
    if (!list.is_array() || list.size() != 1 || !list[0].is_string()) {
      target_error(id, bad("A documents target needs exactly one document name."));
      return {};
    }
    auto name = parse_document_name(list[0].get_ref<const std::string&>());
    if (!name || name->database != database_) {
      target_error(id, name ? bad("The document belongs to another database.") : name.status());
      return {};
    }
    auto doc = db_.get(database_, name->path);
    if (!doc) {
      target_error(id, doc.status());
      return {};
    }
    // A missing document is no error. The rules are asked with a null document, and the target
    // then starts with an empty result and waits for the document to be created.
    const json* before = *doc ? &(*doc)->fields : nullptr;
    if (!db_.allows(who, security::Op::Get, database_, name->path, before)) {
      target_error(id, Status::error(Code::PermissionDenied, kPermissionDenied));
      return {};
    }
    target.document = name->path;
    // Moved only after the access check, because before points into this document.
    if (*doc) results.push_back(std::move(**doc));
  } else if (auto q = t.find("query"); q != t.end()) {
    if (!q->is_object() || !q->contains("parent") || !q->at("parent").is_string() ||
        !q->contains("structuredQuery")) {
      target_error(id, bad("A query target needs a parent and a structuredQuery."));
      return {};
    }
    auto query = parse_query(q->at("parent").get<std::string>(), q->at("structuredQuery"));
    if (!query || query->database != database_) {
      target_error(id, query ? bad("The query belongs to another database.") : query.status());
      return {};
    }
    // Asked before the query runs, with the query itself passed along, so a refused caller costs
    // no read.
    if (!db_.allows(who, security::Op::List, database_, query->collection_path(), nullptr, &*query)) {
      target_error(id, Status::error(Code::PermissionDenied, kPermissionDenied));
      return {};
    }
    auto rows = db_.run_query(*query);
    if (!rows) {
      target_error(id, rows.status());
      return {};
    }
    target.query = std::move(*query);
    results = std::move(*rows);
  } else {
    target_error(id, bad("A target needs documents or a query."));
    return {};
  }

  const int64_t read_us = db_.read_time();
  send(json{{"targetChange", {{"targetChangeType", "ADD"}, {"targetIds", {id}}}}});
  // Resuming sends what changed since, then the result's size: a client
  // holding more documents than that missed removals and queries afresh. A
  // limited query can gain unchanged documents when others leave, so it (and
  // a resume point this server did not give out) gets RESET and the full result.
  const bool incremental = since_us >= 0 && since_us <= read_us && !(target.query && target.query->has_limit());
  if (resume && !incremental)
    send(json{{"targetChange", {{"targetChangeType", "RESET"}, {"targetIds", {id}}}}});
  // Unchanged documents are not sent when resuming but are still recorded as members, since the
  // client already holds them. With since_us 500 and documents updated at 400 and 600, only the
  // second is sent, while the filter below counts 2.
  for (const auto& doc : results) {
    if (!incremental || doc.update_us > since_us) emit_change(doc, id);
    target.members[doc.path] = doc.update_us;
  }
  if (incremental)
    send(json{{"filter", {{"targetId", id}, {"count", static_cast<int64_t>(results.size())}}}});
  send(json{{"targetChange",
              {{"targetChangeType", "CURRENT"}, {"targetIds", {id}}, {"resumeToken", resume_token(read_us)}}}});
  global_snapshot(read_us);
  // Stored last, so none of the early returns above changes targets_. An older target with the
  // same id is replaced together with its members.
  targets_[id] = std::move(target);
  return {};
}

void ListenStream::on_commit(const std::string& database, const std::vector<ChangedDocument>& changes,
                             int64_t commit_us) {
  if (database != database_ || targets_.empty()) return;
  bool sent = false;
  const std::string read_time = format_timestamp(commit_us);
  // Ids are collected here and erased after the loop, because erasing from targets_ while
  // iterating over it would invalidate the iterator.
  std::vector<int32_t> failed;
  for (auto& [id, target] : targets_) {
    if (target.document) {
      for (const auto& c : changes) {
        if (c.path != *target.document) continue;
        if (c.after) {
          const security::Principal* who = principal_ ? &*principal_ : nullptr;
          // The rules are checked against the new contents on each change, so a document can
          // become unreadable for a listener that was allowed to open it.
          if (!db_.allows(who, security::Op::Get, database_, c.path, &c.after->fields)) {
            failed.push_back(id);
            break;
          }
          emit_change(c, id);
          target.members[c.path] = c.after->update_us;
        } else {
          send(json{{"documentDelete",
                      {{"document", document_name(database_, c.path)},
                       {"removedTargetIds", {id}},
                       {"readTime", read_time}}}});
          target.members.erase(c.path);
        }
        sent = true;
      }
      continue;
    }
    // Valid because add_target stores a target only with a document or a query set, and document
    // targets have been dealt with above.
    const Query& q = *target.query;
    const bool touched =
        std::any_of(changes.begin(), changes.end(), [&](const ChangedDocument& c) { return q.in_scope(c.path); });
    if (!touched) continue;
    if (!q.has_limit()) {
      for (const auto& c : changes) {
        if (!q.in_scope(c.path)) continue;
        // Without a limit each document can be judged alone. One that matches now is sent, whether
        // new or changed; one that was a member and no longer matches is removed; one that is
        // neither was never shown and needs no message.
        const bool was = target.members.count(c.path) > 0;
        const bool now = c.after && q.matches_with_bounds(*c.after);
        if (now) {
          emit_change(c, id);
          target.members[c.path] = c.after->update_us;
          sent = true;
        } else if (was) {
          const char* kind = c.after ? "documentRemove" : "documentDelete";
          send(json{{kind,
                      {{"document", document_name(database_, c.path)},
                       {"removedTargetIds", {id}},
                       {"readTime", read_time}}}});
          target.members.erase(c.path);
          sent = true;
        }
      }
      continue;
    }
    // Limited queries: a leaver can pull another document in, so re-run.
    auto rows = db_.run_query(q);
    if (!rows) {
      failed.push_back(id);
      continue;
    }
    // Compares the new result with members in both directions. Say members are a at 10 and b at
    // 20, b is deleted and c at 5 moves up: a is unchanged and skipped, c is sent although its
    // update time is old, and b is reported as deleted.
    std::map<std::string, int64_t> now;
    for (const auto& doc : *rows) {
      now[doc.path] = doc.update_us;
      auto it = target.members.find(doc.path);
      if (it == target.members.end() || it->second != doc.update_us) {
        emit_change(doc, id);
        sent = true;
      }
    }
    for (const auto& member : target.members) {
      const std::string& path = member.first;
      if (now.count(path)) continue;
      // Tells a document that is gone from one that still exists but fell out of the result; the
      // client gets a different message for each.
      const bool deleted = std::any_of(changes.begin(), changes.end(), [&](const ChangedDocument& c) {
        return c.path == path && !c.after;
      });
      send(json{{deleted ? "documentDelete" : "documentRemove",
                  {{"document", document_name(database_, path)}, {"removedTargetIds", {id}}, {"readTime", read_time}}}});
      sent = true;
    }
    target.members = std::move(now);
  }
  for (int32_t id : failed) {
    targets_.erase(id);
    target_error(id, Status::error(Code::PermissionDenied, kPermissionDenied));
  }
  // A commit that changed nothing for these targets, or only made some fail, sends no snapshot.
  if (sent) global_snapshot(commit_us);
}

// ---------------------------------------------------------------- Write

WriteStream::WriteStream(Database& db, std::string database, Authenticate auth, Send send, std::string stream_id)
    : db_(db), database_(std::move(database)), auth_(std::move(auth)), state_(std::make_shared<State>()) {
  state_->send = std::move(send);
  state_->stream_id = std::move(stream_id);
}

void WriteStream::State::send_json(const json& message) const { send(dump_ascii(message)); }

// Counts from 0, so the first token encodes "t0" and the next "t1". The counter lives in State
// because the callbacks of running commits draw from it too.
std::string WriteStream::State::next_token() { return base64_encode("t" + std::to_string(token++)); }

// Marks both the stream and the chain: failed stops later requests and silences pending callbacks,
// while the chain's flag is what commits given to commit_async can see. failure is kept so that
// handle can return it when a commit fails during the call.
Status WriteStream::State::fail(Status s) {
  log_refusal("a Write request", s);
  failed = true;
  chain->failed = true;
  failure = s;
  send_json(stream_error(s));
  return s;
}

Status WriteStream::handle(const json& request) {
  State& st = *state_;
  if (st.failed) return Status::error(Code::Aborted, "The stream has failed.");
  if (!request.is_object()) return st.fail(bad("Invalid write request."));
  if (auto it = request.find("database"); it != request.end() && (!it->is_string() || *it != database_))
    return st.fail(bad("The request names another database than the stream."));
  auto who = auth_();
  if (!who.ok()) return st.fail(Status::error(Code::Unauthenticated, who.error));
  if (!handshaken_) {
    handshaken_ = true;
    // A first request without writes only opens the stream. One that already carries writes skips
    // this reply and is committed right away; later requests without writes go through as an empty
    // commit and are acknowledged.
    if (!request.contains("writes")) {
      st.send_json(json{{"streamId", st.stream_id}, {"streamToken", st.next_token()}});
      return {};
    }
  }
  auto writes_json = request.find("writes");
  std::vector<Write> writes;
  if (writes_json != request.end() && !writes_json->is_null()) {
    if (!writes_json->is_array()) return st.fail(bad("Invalid writes."));
    // The whole list is parsed before anything is committed, so one bad write keeps all writes of
    // its request out of the database.
    for (const auto& w : *writes_json) {
      auto parsed = parse_write(w);
      if (!parsed) return st.fail(parsed.status());
      if (parsed->database != database_) return st.fail(bad("A write names another database than the stream."));
      writes.push_back(std::move(*parsed));
    }
  }
  // The callback captures the shared state and not this, so it can run after the stream object has
  // been destroyed.
  db_.commit_async(
      std::move(writes), who.principal,
      [state = state_](Result<CommitResult> result) {
        // A write refused because an earlier one failed says nothing more.
        if (state->failed) return;
        if (!result) {
          state->fail(result.status());
          return;
        }
        state->send_json(json{{"streamToken", state->next_token()},
                              {"commitTime", format_timestamp(result->commit_us)},
                              {"writeResults", result->write_results}});
      },
      state_->chain);
  // A commit answered on this stack may already have failed the stream.
  if (st.failed) return st.failure;
  return {};
}

}  // namespace lc::firestore
