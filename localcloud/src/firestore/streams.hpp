// The two Firestore streams, independent of their transport: each takes
// request messages (parsed JSON) and emits response messages through `send`.
//
// ListenStream keeps the targets of one client and turns commits into
// documentChange/documentDelete/documentRemove messages, each batch closed
// by a global snapshot (a targetChange with only a readTime).
// WriteStream answers the handshake and applies one commit per request.
#pragma once

#include "firestore/database.hpp"
#include "security/access.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace lc::firestore {

// Takes one response message as ASCII JSON text.
using Send = std::function<void(std::string_view)>;
// Verifies the caller again (its token may have expired since the stream
// opened); an error result fails the stream with UNAUTHENTICATED.
using Authenticate = std::function<security::AuthResult()>;

class StreamHandler {
 public:
  virtual ~StreamHandler() = default;
  // Handles one request; a non-ok status means the stream has failed (the
  // error message has been sent) and no further request must be applied.
  virtual Status handle(const nlohmann::json& request) = 0;
};

class ListenStream final : public StreamHandler, public CommitObserver {
 public:
  ListenStream(Database& db, std::string database, Authenticate auth, Send send);
  ~ListenStream() override;
  ListenStream(const ListenStream&) = delete;
  ListenStream& operator=(const ListenStream&) = delete;

  Status handle(const nlohmann::json& request) override;
  void on_commit(const std::string& database, const std::vector<ChangedDocument>& changes,
                 int64_t commit_us) override;
  size_t target_count() const { return targets_.size(); }
  size_t listen_targets(const std::string& database) const override {
    return database == database_ ? targets_.size() : 0;
  }

 private:
  struct Target {
    int32_t id = 0;
    std::optional<std::string> document;  // documents target
    std::optional<Query> query;           // query target
    std::map<std::string, int64_t> members;  // path -> update time last sent
  };
  Status add_target(const nlohmann::json& target);
  // The commit time a resumeToken or readTime names; nullopt when unreadable.
  static std::optional<int64_t> resume_point(const nlohmann::json& target);
  void target_error(int32_t id, const Status& status);
  // Fails the stream: sends the error, logs it and returns it.
  Status fail(Status status) const;
  void send(const nlohmann::json& message) const;
  void global_snapshot(int64_t read_us);
  void emit_change(const Document& doc, int32_t id);
  // A commit's change, its document rendered once for every listener.
  void emit_change(const ChangedDocument& change, int32_t id);

  Database& db_;
  std::string database_;
  Authenticate auth_;
  Send send_;
  std::map<int32_t, Target> targets_;
  std::optional<security::Principal> principal_;
};

class WriteStream final : public StreamHandler {
 public:
  WriteStream(Database& db, std::string database, Authenticate auth, Send send, std::string stream_id);
  // Each write is acknowledged once it is durable, in the order sent; after
  // a failed write the stream takes no more.
  Status handle(const nlohmann::json& request) override;

 private:
  // What acknowledgements need; shared with commits still in flight, which
  // may finish after the stream is gone.
  struct State {
    Send send;
    std::string stream_id;
    uint64_t token = 0;
    bool failed = false;
    Status failure;  // what failed the stream
    std::shared_ptr<CommitChain> chain = std::make_shared<CommitChain>();
    std::string next_token();
    void send_json(const nlohmann::json& message) const;
    Status fail(Status s);
  };
  Database& db_;
  std::string database_;
  Authenticate auth_;
  std::shared_ptr<State> state_;
  bool handshaken_ = false;
};

}  // namespace lc::firestore
