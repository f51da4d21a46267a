/*
 * Starts one POSIX thread with the requested stack size, blocks until it ends and carries any
 * exception from it back to the caller.
 */
#include "runtime/large_stack.hpp"

#include <pthread.h>

#include <exception>

namespace mb::runtime {
namespace {

struct Job {
  const std::function<void()>* work;
  std::exception_ptr failure;
};

void* run_job(void* raw) {
  auto* job = static_cast<Job*>(raw);
  try {
    (*job->work)();
  } catch (...) {
    job->failure = std::current_exception();
  }
  return nullptr;
}

}  // namespace

bool run_with_stack(std::size_t bytes, const std::function<void()>& work) {
  Job job{&work, nullptr};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread{};
  // A size the system rejects, such as one below its minimum, stops here before any thread is
  // created.
  const bool started = pthread_attr_setstacksize(&attr, bytes) == 0 && pthread_create(&thread, &attr, &run_job, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return false;
  // The thread points into this frame, so it must have ended before job.failure is read or the
  // frame goes away.
  pthread_join(thread, nullptr);
  if (job.failure) std::rethrow_exception(job.failure);
  return true;
}

}  // namespace mb::runtime
