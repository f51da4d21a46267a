/*
 * Fixed set of threads that take jobs in submission order from one mutex-guarded queue. Each
 * thread holds its own reference to the shared state, so a detached one can finish its job after
 * the pool object is gone.
 */
#include "runtime/worker_pool.hpp"

namespace mb::runtime {

WorkerPool::WorkerPool(std::size_t threads) : state_(std::make_shared<State>()) {
  if (threads == 0) threads = 1;
  state_->busy.assign(threads, false);
  for (std::size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([state = state_, i] { work(state, i); });
  }
}

WorkerPool::~WorkerPool() {
  std::vector<bool> busy;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->jobs.clear();
    // A worker sets its flag under the same lock that pops its job, so one shown idle here can
    // only see stopping next and exit.
    busy = state_->busy;
  }
  state_->wake.notify_all();
  for (std::size_t i = 0; i < threads_.size(); ++i) {
    if (busy[i]) {
      threads_[i].detach();  // holds its own reference to the state
    } else {
      threads_[i].join();
    }
  }
}

void WorkerPool::submit(std::function<void()> job) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) return;
    state_->jobs.push_back(std::move(job));
  }
  state_->wake.notify_one();
}

void WorkerPool::work(const std::shared_ptr<State>& state, std::size_t index) {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(state->mutex);
      state->wake.wait(lock, [&] { return state->stopping || !state->jobs.empty(); });
      if (state->stopping) return;
      job = std::move(state->jobs.front());
      state->jobs.pop_front();
      state->busy[index] = true;
    }
    try {
      job();
    } catch (...) {
      // A failing job must not take the pool down.
    }
    // Destroys what the job captured while the worker still counts as busy, and outside the lock,
    // so a capture's destructor may call submit.
    job = nullptr;
    std::lock_guard lock(state->mutex);
    state->busy[index] = false;
  }
}

}  // namespace mb::runtime
