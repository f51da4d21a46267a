// WebChannel sessions over HTTP: the handshake POST, forward-channel POSTs
// (maps deduplicated by id and applied in order), the back channel GET
// (streaming, or long-polling with CI=1) with array ids and acknowledgements,
// keep-alive noops, terminate, expiry of abandoned sessions, and the
// "Unknown SID" refusal that makes the client open a new session.
#pragma once

#include "http/server.hpp"
#include "webchannel/wire.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace lc::webchannel {

struct SessionInfo {
  std::string sid;
  std::string stream;    // the path segment before "/channel", e.g. "Listen"
  std::string database;  // the "database" URL parameter (may be empty)
  std::map<std::string, std::string> headers;  // handshake header block, lower-case names
};

// Sends one message to the client on the back channel.
using Outbox = std::function<void(const nlohmann::json&)>;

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
  size_t max_sessions = 10000;
  size_t max_pending_bytes = 32 * 1024 * 1024;
  size_t max_buffered_maps = 1000;
};

class ChannelService {
 public:
  ChannelService(boost::asio::io_context& io, StreamFactory factory, ChannelOptions options = {});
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

  boost::asio::io_context& io_;
  StreamFactory factory_;
  ChannelOptions options_;
  std::map<std::string, std::shared_ptr<Session>> sessions_;
  boost::asio::steady_timer timer_;
  std::shared_ptr<bool> alive_;
};

}  // namespace lc::webchannel
