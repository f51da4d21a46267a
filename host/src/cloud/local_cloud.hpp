// The local cloud as a child of the host: started from the executable next
// to the host's own with its data in the host's private per-user folder;
// stopped when the host ends (and, should the host die first, by the
// kernel's parent-death signal).
//
// The child picks its own port (--port 0) and names it on its standard
// error, a pipe only the host holds, so no other process can take the port
// in between. Before the host trusts the listener with anything it asks it
// for the random instance token it gave the child (--instance-token); a
// listener that does not echo it is not ours.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace mb::cloud {

// Where the child's log lines go (the host's standard error by default).
using LogSink = std::function<void(std::string_view line)>;

struct CloudLaunch {
  std::filesystem::path executable;
  std::filesystem::path data_dir;                // created 0700; existing contents tightened
  std::vector<std::string> allowed_origins;      // passed as --allow-origin, one each
  LogSink log;                                   // empty: the host's standard error
  int port = 0;                                  // 0: any free port
};

class LocalCloud {
 public:
  // Starts the child and returns at once; its address is known after
  // wait_ready.
  static host::Result<LocalCloud> spawn(CloudLaunch launch);

  // Reads the port the child announces, then checks that the listener there
  // echoes this child's instance token. Fails (and stops the child) when the
  // child ends, says nothing within `timeout`, or the check fails.
  host::Status wait_ready(std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // spawn + wait_ready.
  static host::Result<LocalCloud> start(CloudLaunch launch,
                                        std::chrono::milliseconds ready_timeout = std::chrono::seconds(5));

  LocalCloud(LocalCloud&& other) noexcept;
  LocalCloud& operator=(LocalCloud&&) = delete;
  LocalCloud(const LocalCloud&) = delete;
  ~LocalCloud();

  // "http://127.0.0.1:PORT", once ready.
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  bool running() const;

  // SIGTERM, then SIGKILL if it has not ended within `grace`.
  void stop(std::chrono::milliseconds grace = std::chrono::seconds(2));

 private:
  LocalCloud(pid_t pid, host::UniqueFd log_pipe, std::string token, LogSink log)
      : pid_(pid), log_pipe_(std::move(log_pipe)), token_(std::move(token)), log_(std::move(log)) {}
  host::Status fail(std::string message);

  pid_t pid_;
  int port_ = 0;
  host::UniqueFd log_pipe_;  // read end of the child's standard error
  std::string token_;
  LogSink log_;
  std::thread log_forwarder_;  // copies the child's later log lines to log_
};

// The folder of the running executable (from /proc/self/exe).
std::optional<std::filesystem::path> executable_dir();

// The port named by the child's start-up line
// "localcloud listening on http://127.0.0.1:PORT ...", if `line` is one.
std::optional<int> announced_port(std::string_view line);

// Whether an answer of GET /__localcloud/instance (the whole HTTP response)
// carries `token`.
bool echoes_token(std::string_view http_response, std::string_view token);

}  // namespace mb::cloud
