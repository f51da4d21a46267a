// One running instance per user and application identifier.
//
// The first process takes a lock that dies with it and listens on a channel
// only its user can open. A later process fails to take the lock, connects,
// sends its arguments and working directory as one length-prefixed JSON
// message and waits for the first to acknowledge before it exits. Nothing a
// killed first instance leaves behind blocks the next start.
//  Linux: an flock'd lock file and a Unix-domain socket beside it, in
//  $XDG_RUNTIME_DIR (or a private folder in /tmp); a stale socket file is
//  replaced.
//  Windows: a named mutex in the user's session (Local\, named after the
//  identifier and the user's SID), held by the server's thread, abandoned
//  when the process dies; a named pipe owned by the user with an access
//  list that lets only the user in.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace mb::instance {

struct HandOver {
  std::vector<std::string> argv;
  std::string cwd;
};

// Frames are a 4-byte big-endian length followed by that many bytes of JSON.
inline constexpr std::size_t kMaxFrameBytes = 64 * 1024;
std::string encode_frame(std::string_view payload);
std::string encode_hand_over(const HandOver& h);
host::Result<HandOver> decode_hand_over(std::string_view json);

using HandOverHandler = std::function<void(const HandOver&)>;

// What the first instance answers to the bytes one connection has sent so
// far: nothing yet (nullopt: read on), an empty string (close without an
// answer: the frame is too large), or the frame to send back. A complete,
// well-formed hand-over is given to `on_hand_over` before it is
// acknowledged.
std::optional<std::string> answer_hand_over(std::string_view received, const HandOverHandler& on_hand_over);

// Runs in the first instance while it lives: accepts hand-overs on its own
// thread and calls `on_hand_over` for each (from that thread) before
// acknowledging it. Connections are served side by side, each with a short
// deadline, so connections that send nothing never hold up a real one.
class InstanceServer {
 public:
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  struct Impl;

 private:
  friend class SingleInstance;
  explicit InstanceServer(std::unique_ptr<Impl> impl);
  // The server when this process takes the lock; null when another holds it.
  static host::Result<std::unique_ptr<InstanceServer>> take(const std::string& identifier,
                                                            HandOverHandler on_hand_over);

  std::unique_ptr<Impl> impl_;
};

// A connection to the first instance's channel: what a later launch uses to
// hand over (and tests, to send it anything at all).
class InstanceClient {
 public:
  using Clock = std::chrono::steady_clock;

  // Fails when nothing listens, or when the channel belongs to another user.
  static host::Result<InstanceClient> connect(const std::string& identifier);

  InstanceClient(InstanceClient&&) noexcept;
  InstanceClient& operator=(InstanceClient&&) noexcept;
  InstanceClient(const InstanceClient&) = delete;
  InstanceClient& operator=(const InstanceClient&) = delete;
  ~InstanceClient();

  // Sends all of `bytes`; false when the peer went away or the deadline passed.
  bool send(std::string_view bytes, Clock::time_point deadline);
  // Exactly `size` bytes; an error when the peer closed first or the
  // deadline passed.
  host::Result<std::string> receive(std::size_t size, Clock::time_point deadline);

  struct Impl;

 private:
  explicit InstanceClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

struct Outcome {
  // Set in the first instance; empty when this process handed over.
  std::unique_ptr<InstanceServer> server;
  bool handed_over() const { return server == nullptr; }
};

class SingleInstance {
 public:
  // Becomes the first instance of `identifier` for this user, or hands `me`
  // over to it and returns an Outcome without a server once the first
  // instance acknowledged. The identifier is made of letters, digits, '.',
  // '-' and '_'.
  static host::Result<Outcome> acquire(const std::string& identifier, const HandOver& me,
                                       HandOverHandler on_hand_over);

  // Where the first instance of `identifier` listens: the socket's path, or
  // the pipe's name (for messages and tests).
  static host::Result<std::string> channel_address(const std::string& identifier);
};

}  // namespace mb::instance
