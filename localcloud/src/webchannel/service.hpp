// WebChannel sessions over HTTP: the handshake POST, forward-channel POSTs
// (maps deduplicated by id and applied in order), the back channel GET
// (streaming, or long-polling with CI=1) with array ids and acknowledgements,
// keep-alive noops, terminate, expiry of abandoned sessions, and the
// "Unknown SID" refusal that makes the client open a new session.
// Sessions are bounded per caller and in total; a session that never opened
// a back channel lives briefly and is the first to make room for new ones.
#pragma once

#include "http/server.hpp"
#include "webchannel/wire.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lc::webchannel {

struct SessionInfo {
  std::string sid;
  std::string caller;    // whom the session counts against (a user, or a peer address)
  std::string stream;    // the path segment before "/channel", e.g. "Listen"
  std::string database;  // the "database" URL parameter (may be empty)
  std::map<std::string, std::string> headers;  // handshake header block, lower-case names
};

// Sends one message to the client on the back channel: its JSON text, in
// ASCII (frames count characters), rendered once by the caller however many
// sessions get it.
using Outbox = std::function<void(std::string_view message_json)>;

class Stream {
 public:
  virtual ~Stream() = default;
  // One client message (JSON text). Returns false once the stream has failed;
  // later messages of the session are then dropped.
  virtual bool deliver(std::string_view message) = 0;
};

// Makes the stream for a new session, or returns null for an unknown stream
// name (the handshake is then refused with 404).
using StreamFactory = std::function<std::unique_ptr<Stream>(const SessionInfo&, Outbox)>;

struct ChannelOptions {
  std::chrono::milliseconds keep_alive{25000};     // noop interval on an idle back channel
  std::chrono::milliseconds session_expiry{120000};  // no back channel and no POST for this long
  std::chrono::milliseconds unopened_expiry{10000};  // a session that never opened a back channel
  size_t max_sessions = 4096;
  size_t max_sessions_per_caller = 256;
  size_t max_pending_bytes = 8 * 1024 * 1024;         // unacknowledged output of one session
  size_t max_total_pending_bytes = 96 * 1024 * 1024;  // of all sessions together
  size_t max_buffered_maps = 1000;
};

// Names the caller a new session counts against, from the handshake.
using CallerOf = std::function<std::string(const SessionInfo&, const http::Request&)>;

class ChannelService {
 public:
  // Without `caller_of`, sessions count against the peer address.
  ChannelService(boost::asio::io_context& io, StreamFactory factory, ChannelOptions options = {},
                 CallerOf caller_of = {});
  ~ChannelService();
  ChannelService(const ChannelService&) = delete;
  ChannelService& operator=(const ChannelService&) = delete;

  // Answers requests whose path ends in "/channel".
  std::optional<http::Reply> handle(const http::Request& request);
  size_t session_count() const;
  void stop();

  struct Session;

 private:
  std::optional<http::Reply> handshake(const http::Request& request, const Params& params, std::string stream);
  http::Reply forward(Session& session, const http::Request& request);
  http::Reply back_channel(const std::shared_ptr<Session>& session, const Params& params);
  void sweep();
  void destroy(const std::string& sid);
  // Ends the oldest session of `caller` (of anyone when empty) that never
  // opened a back channel; false when there is none.
  bool evict_unopened(const std::string& caller);
  // Flushes the session soon, together with the others queued before then.
  void schedule_flush(const std::shared_ptr<Session>& session);

  boost::asio::io_context& io_;
  StreamFactory factory_;
  ChannelOptions options_;
  CallerOf caller_of_;
  std::map<std::string, std::shared_ptr<Session>> sessions_;
  std::map<std::string, std::deque<std::string>> by_caller_;  // sids, oldest first
  std::shared_ptr<size_t> total_pending_ = std::make_shared<size_t>(0);
  std::vector<std::weak_ptr<Session>> to_flush_;
  boost::asio::steady_timer timer_;
  std::shared_ptr<bool> alive_;
};

}  // namespace lc::webchannel
