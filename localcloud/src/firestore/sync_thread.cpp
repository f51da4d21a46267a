/*
 * Runs one job at a time on a background thread that is started once and reused. start() hands
 * over the job under the mutex, loop() runs it with the mutex released, and wait() blocks until
 * busy_ falls. Both sides sleep on the same condition variable, hence notify_all.
 */
#include "firestore/sync_thread.hpp"

#include <exception>

namespace lc::firestore {

SyncThread::~SyncThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SyncThread::start(std::function<Status()> work, std::function<void()> finished) {
  {
    std::lock_guard lock(mutex_);
    work_ = std::move(work);
    finished_ = std::move(finished);
    outcome_.reset();
    busy_ = true;
    if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
  }
  wake_.notify_all();
}

Status SyncThread::wait() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return !busy_; });
  return outcome_.value_or(Status{});
}

void SyncThread::loop() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || (busy_ && work_); });
    if (busy_ && work_) {
      auto work = std::move(work_);
      auto finished = std::move(finished_);
      work_ = nullptr;
      lock.unlock();
      Status outcome;
      try {
        outcome = work();
      } catch (const std::exception& e) {
        outcome = Status::error(Code::Internal, std::string("Storage error: ") + e.what());
      }
      lock.lock();
      outcome_ = std::move(outcome);
      busy_ = false;
      wake_.notify_all();
      lock.unlock();
      // Called unlocked and after busy_ has fallen, so it may call start() itself without a
      // deadlock.
      if (finished) finished();
      lock.lock();
      continue;
    }
    // Tested after the job, so one handed over before destruction still runs.
    if (stopping_) return;
  }
}

}  // namespace lc::firestore
