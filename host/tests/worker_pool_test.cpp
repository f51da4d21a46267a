/*
 * Checks that jobs which throw do not keep a worker pool from running the others, and that
 * destroying the pool returns while a job is still blocked.
 */
#include "runtime/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace {

TEST(WorkerPool, RunsJobsAndSurvivesThrowingOnes) {
  mb::runtime::WorkerPool pool(2);
  std::atomic<int> done{0};
  std::promise<void> all;
  for (int i = 0; i < 20; ++i) {
    pool.submit([&, i] {
      if (i % 5 == 0) throw std::runtime_error("job failed");
      // Of the jobs 0 to 19, four throw (0, 5, 10 and 15), so the counter ends at 16 and one job
      // fulfils the promise.
      if (++done == 16) all.set_value();
    });
  }
  EXPECT_EQ(all.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(WorkerPool, ClosingDoesNotWaitForARunningJob) {
  auto release = std::make_shared<std::promise<void>>();
  auto started = std::make_shared<std::promise<void>>();
  auto gate = release->get_future().share();
  const auto before = std::chrono::steady_clock::now();
  {
    mb::runtime::WorkerPool pool(1);
    pool.submit([started, gate] {
      started->set_value();
      gate.wait();
    });
    // Makes sure the job is running, not still queued, when the pool is destroyed.
    started->get_future().wait();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  release->set_value();  // lets the detached worker finish
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace
