#include "runtime/large_stack.hpp"

#include <windows.h>

#include <exception>

#include "core/unique_handle_win32.hpp"

namespace mb::runtime {
namespace {

struct Job {
  const std::function<void()>* work;
  std::exception_ptr failure;
};

DWORD WINAPI run_job(void* raw) {
  auto* job = static_cast<Job*>(raw);
  try {
    (*job->work)();
  } catch (...) {
    job->failure = std::current_exception();
  }
  return 0;
}

}  // namespace

bool run_with_stack(std::size_t bytes, const std::function<void()>& work) {
  Job job{&work, nullptr};
  // The size is what the thread may grow to (reserved), not what it uses
  // from the start (committed).
  const host::UniqueHandle thread(CreateThread(nullptr, bytes, &run_job, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread) return false;
  WaitForSingleObject(thread.get(), INFINITE);
  if (job.failure) std::rethrow_exception(job.failure);
  return true;
}

}  // namespace mb::runtime
