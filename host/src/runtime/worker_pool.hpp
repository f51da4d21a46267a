// A small pool of threads for blocking work (the sign-in waits for minutes),
// so the window's main loop never blocks.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mb::runtime {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Stops taking jobs. Idle workers are joined; a worker still inside a job
  // is detached so closing the window never waits for a pending sign-in.
  ~WorkerPool();

  // Queues a job. Exceptions thrown by a job are swallowed; jobs report
  // through their own callbacks.
  void submit(std::function<void()> job);

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    std::vector<bool> busy;
    bool stopping = false;
  };
  static void work(const std::shared_ptr<State>& state, std::size_t index);

  std::shared_ptr<State> state_;
  std::vector<std::thread> threads_;
};

}  // namespace mb::runtime
