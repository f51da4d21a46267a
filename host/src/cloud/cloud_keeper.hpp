// Keeps the local cloud running for as long as the host runs.
//
// When the child ends without being asked to, it is started again on the
// same port, so the page's connections find it where they left it and the
// SDK simply reconnects. Attempts are spaced by a pause that doubles after
// each failure, up to a ceiling. Should the port stay taken (another process
// bound it meanwhile), or should the cloud not have started at all, the next
// attempts take any free port and the owner is told the new address: the
// page's address is fixed when it loads, so the owner loads it again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "cloud/local_cloud.hpp"

namespace mb::cloud {

struct KeeperPolicy {
  std::chrono::milliseconds first_pause{250};
  std::chrono::milliseconds max_pause{8000};
  // Failed attempts on the old port before any free port is taken.
  int same_port_attempts = 4;
  std::chrono::milliseconds ready_timeout{5000};
  std::chrono::milliseconds poll_every{200};
};

struct KeeperEvents {
  // The cloud answers at a new address (it started late, or had to move).
  std::function<void(const std::string& url)> moved;
  // An attempt to start it again failed; another follows.
  std::function<void(const std::string& why)> failed;
};

class CloudKeeper {
 public:
  // `running` is the child started by the owner, or nullopt when that start
  // failed; the keeper then tries again at once on any port. Events are
  // called on the keeper's thread.
  CloudKeeper(CloudLaunch launch, std::optional<LocalCloud> running, KeeperEvents events, KeeperPolicy policy = {});
  CloudKeeper(const CloudKeeper&) = delete;
  CloudKeeper& operator=(const CloudKeeper&) = delete;
  ~CloudKeeper();

  // The address the cloud answers at, while one runs.
  std::optional<std::string> url() const;
  // The running child's process id, or -1 (for tests).
  runtime::ProcessId process_id() const;
  // Stops watching, then stops the child.
  void stop();

 private:
  void watch();
  void say(std::string_view line) const;
  // Sleeps up to `pause`; false when asked to stop meanwhile.
  bool rest(std::chrono::milliseconds pause);

  CloudLaunch launch_;
  KeeperEvents events_;
  KeeperPolicy policy_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::optional<LocalCloud> cloud_;
  std::thread watcher_;
};

}  // namespace mb::cloud
