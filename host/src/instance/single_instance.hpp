// One running instance per user and application identifier.
//
// The first process takes an exclusive lock file and listens on a
// Unix-domain socket beside it (in $XDG_RUNTIME_DIR, or a private folder in
// /tmp). A later process fails to take the lock, connects, sends its
// arguments and working directory as one length-prefixed JSON message and
// waits for the first to acknowledge before it exits. The lock dies with its
// process, so a socket file left behind by a crash is simply replaced.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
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

// Runs in the first instance while it lives: accepts hand-overs on its own
// thread and calls `on_hand_over` for each (from that thread) before
// acknowledging it. Connections are served side by side, each with a short
// deadline, so connections that send nothing never hold up a real one.
class InstanceServer {
 public:
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

 private:
  friend class SingleInstance;
  InstanceServer(int lock_fd, int listen_fd, std::filesystem::path socket_path,
                 std::function<void(const HandOver&)> on_hand_over);
  void serve();

  int lock_fd_;
  int listen_fd_;
  int stop_pipe_[2] = {-1, -1};
  std::filesystem::path socket_path_;
  std::function<void(const HandOver&)> on_hand_over_;
  std::thread thread_;
};

struct Outcome {
  // Set in the first instance; empty when this process handed over.
  std::unique_ptr<InstanceServer> server;
  bool handed_over() const { return server == nullptr; }
};

class SingleInstance {
 public:
  // The folder for the lock and socket: $XDG_RUNTIME_DIR when usable, else
  // /tmp/<identifier>-<uid> (created 0700 and checked to be ours).
  static host::Result<std::filesystem::path> runtime_dir(const std::string& identifier);

  // Becomes the first instance, or hands `me` over to it and returns an
  // Outcome without a server once the first instance acknowledged.
  static host::Result<Outcome> acquire(const std::filesystem::path& dir, const std::string& identifier,
                                       const HandOver& me, std::function<void(const HandOver&)> on_hand_over);
};

}  // namespace mb::instance
