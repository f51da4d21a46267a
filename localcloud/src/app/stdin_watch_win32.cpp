#include "app/stdin_watch.hpp"

#include "common/files.hpp"

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace lc::app {

namespace {

// Closes a handle when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  void reset(HANDLE h = nullptr) {
    if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_;
};

// What the thread and the watch share. The thread may outlive the watch
// (see its destructor), so it holds a reference of its own.
struct Shared {
  std::mutex mutex;
  bool stopping = false;  // under `mutex`: on_end is not called any more
  StdinWatch::OnEnd on_end;

  void end(const std::string& why) {
    std::lock_guard lock(mutex);
    if (!stopping) on_end(why);
  }
  bool stopped() {
    std::lock_guard lock(mutex);
    return stopping;
  }
};

DWORD WINAPI watch(void* param) {
  const std::unique_ptr<std::shared_ptr<Shared>> owned(static_cast<std::shared_ptr<Shared>*>(param));
  Shared& shared = **owned;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (ReadFile(input, buffer, sizeof buffer, &got, nullptr)) {
      if (shared.stopped()) return 0;
      // Nothing read is a zero-byte write while the pipe can still be
      // peeked, and its end otherwise (how Wine reports the end of a pipe
      // that comes from the Unix side).
      if (got > 0 || PeekNamedPipe(input, nullptr, 0, nullptr, nullptr, nullptr)) continue;
      shared.end("its standard input ended");
      return 0;
    }
    const DWORD error = GetLastError();
    // The message is read first: the lock below may change the last error.
    const std::string why = error == ERROR_BROKEN_PIPE ? std::string("its standard input ended")
                                                       : "cannot read its standard input: " + files::last_error();
    if (shared.stopped()) return 0;
    if (error == ERROR_OPERATION_ABORTED) continue;  // a cancel meant for a read before this one
    shared.end(why);
    return 0;
  }
}

}  // namespace

struct StdinWatch::Impl {
  std::shared_ptr<Shared> shared;
  Handle thread;
};

bool stdin_is_pipe() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  return input != nullptr && input != INVALID_HANDLE_VALUE && GetFileType(input) == FILE_TYPE_PIPE;
}

Result<std::unique_ptr<StdinWatch>> StdinWatch::start(OnEnd on_end) {
  auto impl = std::make_unique<Impl>();
  impl->shared = std::make_shared<Shared>();
  impl->shared->on_end = std::move(on_end);
  auto param = std::make_unique<std::shared_ptr<Shared>>(impl->shared);
  impl->thread.reset(CreateThread(nullptr, 0, &watch, param.get(), 0, nullptr));
  if (impl->thread.get() == nullptr) return fail("cannot watch standard input: " + files::last_error());
  param.release();  // the thread's now
  return std::unique_ptr<StdinWatch>(new StdinWatch(std::move(impl)));
}

StdinWatch::StdinWatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

StdinWatch::~StdinWatch() {
  {
    std::lock_guard lock(impl_->shared->mutex);
    impl_->shared->stopping = true;
  }
  // A read that blocks is cancelled. A cancel that comes before the read
  // begins is lost, so it is repeated while the thread runs.
  const HANDLE thread = impl_->thread.get();
  for (int i = 0; i < 50 && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT; ++i) {
    CancelSynchronousIo(thread);
    WaitForSingleObject(thread, 20);
  }
  // Should the read still block (a system that cannot cancel it), the
  // thread is left to end with the process: it calls on_end no more.
}

}  // namespace lc::app
