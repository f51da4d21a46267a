// One background thread for the slow end of a group commit: the COMMIT that
// syncs the WAL to disk. The event loop keeps reading requests meanwhile, and
// what arrives during one sync forms the next group.
#pragma once

#include "firestore/status.hpp"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace lc::firestore {

class SyncThread {
 public:
  SyncThread() = default;
  // Waits for a job still running, then stops the thread.
  ~SyncThread();
  SyncThread(const SyncThread&) = delete;
  SyncThread& operator=(const SyncThread&) = delete;

  // Runs `work` on the thread (started on first use), then calls `finished`
  // there; `finished` should only hand control back to the caller's loop.
  // One job at a time: call wait() or let `finished` come before the next.
  void start(std::function<Status()> work, std::function<void()> finished);
  // Blocks until the job started last has finished and returns its outcome.
  Status wait();

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::function<Status()> work_;
  std::function<void()> finished_;
  std::optional<Status> outcome_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace lc::firestore
