// The local cloud as a child of the host: started from the executable next
// to the host's own with its data in the host's private per-user folder;
// stopped when the host ends, and never outliving it (runtime/child_process:
// the parent-death signal on Linux, a kill-on-close job on Windows).
//
// The child picks its own port (--port 0) and names it on its standard
// error, a pipe only the host holds, so no other process can take the port
// in between. Before the host trusts the listener with anything it asks it
// for the random instance token it gave the child (--instance-token); a
// listener that does not echo it is not ours.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "runtime/child_process.hpp"

namespace mb::cloud {

// Where the child's log lines go (the host's standard error by default).
// Called from a thread that reads the child's output.
using LogSink = std::function<void(std::string_view line)>;

struct CloudLaunch {
  std::filesystem::path executable;
  std::filesystem::path data_dir;                // made private (core/private_dir.hpp)
  std::vector<std::string> allowed_origins;      // passed as --allow-origin, one each
  LogSink log;                                   // empty: the host's standard error
  int port = 0;                                  // 0: any free port
};

class LocalCloud {
 public:
  // Starts the child and returns at once; its address is known after
  // wait_ready.
  static host::Result<LocalCloud> spawn(CloudLaunch launch);

  // Waits for the port the child announces, then checks that the listener
  // there echoes this child's instance token. Fails (and stops the child)
  // when the child ends, says nothing within `timeout`, or the check fails.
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
  runtime::ProcessId process_id() const;
  bool running() const;

  // Asks the child to end, and ends it hard if it has not within `grace`
  // (runtime::ChildProcess::stop).
  void stop(std::chrono::milliseconds grace = std::chrono::seconds(2));

 private:
  struct State;
  explicit LocalCloud(std::unique_ptr<State> state);
  host::Status fail(std::string message);

  std::unique_ptr<State> state_;
  int port_ = 0;
};

// The local cloud shipped beside the host's executable, if there is one.
std::optional<std::filesystem::path> bundled_local_cloud();

// The port named by the child's start-up line
// "localcloud listening on http://127.0.0.1:PORT ...", if `line` is one.
std::optional<int> announced_port(std::string_view line);

// Whether an answer of GET /__localcloud/instance (the whole HTTP response)
// carries `token`.
bool echoes_token(std::string_view http_response, std::string_view token);

}  // namespace mb::cloud
