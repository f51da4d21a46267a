/*
 * Runs a thread that polls the child and starts it again when it has ended. The thread and its
 * callers share cloud_ and stopping_ under mutex_, while the port, the pause and the failure count
 * stay local to watch(). Starting a child and calling events happen without the lock, so url() is
 * not held up and an event may call it.
 */
#include "cloud/cloud_keeper.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

namespace mb::cloud {

CloudKeeper::CloudKeeper(CloudLaunch launch, std::optional<LocalCloud> running, KeeperEvents events,
                         KeeperPolicy policy)
    : launch_(std::move(launch)), events_(std::move(events)), policy_(policy), cloud_(std::move(running)) {
  // Started in the body, when every field the thread uses has been built.
  watcher_ = std::thread([this] { watch(); });
}

CloudKeeper::~CloudKeeper() { stop(); }

std::optional<std::string> CloudKeeper::url() const {
  std::lock_guard lock(mutex_);
  if (!cloud_) return std::nullopt;
  return cloud_->url();
}

runtime::ProcessId CloudKeeper::process_id() const {
  std::lock_guard lock(mutex_);
  return cloud_ ? cloud_->process_id() : -1;
}

// The flag is set under the lock so that the watcher cannot miss the wake-up between its test and
// its sleep. The lock is released before the join, because the watcher needs it to finish. An
// attempt under way is not interrupted, so this may wait for it. Events must not call this: the
// thread would join itself.
void CloudKeeper::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (watcher_.joinable()) watcher_.join();
  std::lock_guard lock(mutex_);
  cloud_.reset();  // stops the child
}

void CloudKeeper::say(std::string_view line) const {
  if (launch_.log) launch_.log(line);
  else std::cerr << line << std::endl;
}

bool CloudKeeper::rest(std::chrono::milliseconds pause) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, pause, [this] { return stopping_; });
}

void CloudKeeper::watch() {
  int port = 0;
  {
    std::lock_guard lock(mutex_);
    if (cloud_) port = cloud_->port();
  }
  bool up = port != 0;
  int failures_on_port = 0;
  auto pause = policy_.first_pause;

  for (;;) {
    if (up) {
      {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, policy_.poll_every, [this] { return stopping_; })) return;
        if (cloud_ && cloud_->running()) continue;
        cloud_.reset();  // reaps what is left of it
      }
      up = false;
      say("Mossbright: the local cloud ended; starting it again");
      pause = policy_.first_pause;
      failures_on_port = 0;
      // The first attempt follows at once: the page is waiting.
    } else if (!rest(pause)) {
      return;
    }

    // With four attempts allowed, failures 0 to 3 ask for the old port and the fifth attempt
    // passes 0.
    const int asked = port != 0 && failures_on_port < policy_.same_port_attempts ? port : 0;
    CloudLaunch attempt = launch_;
    attempt.port = asked;
    auto started = LocalCloud::start(std::move(attempt), policy_.ready_timeout);
    if (!started) {
      if (asked != 0) ++failures_on_port;
      // After a child ends, the pauses between failed attempts run 500, 1000, 2000, 4000 and then
      // 8000 ms by default.
      pause = std::min(pause * 2, policy_.max_pause);
      if (events_.failed) events_.failed(started.error());
      continue;
    }
    // Read before the cloud is moved into cloud_, as they are needed after the lock is gone.
    const int new_port = started.value().port();
    const std::string url = started.value().url();
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;  // the child stops as `started` goes
      cloud_.emplace(std::move(started).value());
    }
    up = true;
    pause = policy_.first_pause;
    failures_on_port = 0;
    if (new_port != port) {
      port = new_port;
      if (events_.moved) events_.moved(url);
    }
  }
}

}  // namespace mb::cloud
