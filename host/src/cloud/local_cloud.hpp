// The local cloud as a child of the host: started from the executable next
// to the host's own, on a free loopback port, with its data in the host's
// per-user folder; stopped when the host ends (and, should the host die
// first, by the kernel's parent-death signal).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace mb::cloud {

class LocalCloud {
 public:
  // Starts `executable --port P --data <data_dir>` and returns at once; the
  // address is known before the server listens.
  static host::Result<LocalCloud> spawn(const std::filesystem::path& executable,
                                        const std::filesystem::path& data_dir);

  // Waits until the port accepts connections; fails when the child ended or
  // `timeout` passed (the child is then stopped).
  host::Status wait_ready(std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // spawn + wait_ready.
  static host::Result<LocalCloud> start(const std::filesystem::path& executable,
                                        const std::filesystem::path& data_dir,
                                        std::chrono::milliseconds ready_timeout = std::chrono::seconds(5));

  LocalCloud(LocalCloud&& other) noexcept;
  LocalCloud& operator=(LocalCloud&&) = delete;
  LocalCloud(const LocalCloud&) = delete;
  ~LocalCloud();

  // "http://127.0.0.1:PORT"
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  bool running() const;

  // SIGTERM, then SIGKILL if it has not ended within `grace`.
  void stop(std::chrono::milliseconds grace = std::chrono::seconds(2));

 private:
  LocalCloud(pid_t pid, int port) : pid_(pid), port_(port) {}
  pid_t pid_;
  int port_;
};

// The folder of the running executable (from /proc/self/exe).
std::optional<std::filesystem::path> executable_dir();

// A loopback TCP port that was free a moment ago.
host::Result<int> pick_free_port();

}  // namespace mb::cloud
