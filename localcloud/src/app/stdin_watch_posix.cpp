/*
 * Polls standard input and a private pipe together, so one wait sees either the end of the input
 * or the request to stop. start() makes the pipe and runs watch() on a thread; the destructor
 * closes the write end, which wakes that thread, and then joins it. The callback runs on the
 * watch's thread and so must not destroy the watch, as a thread cannot join itself.
 */
#include "app/stdin_watch.hpp"
#include "common/unique_fd_posix.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

namespace lc::app {

namespace {

std::string errno_text() { return std::generic_category().message(errno); }

// Reads standard input until it ends, or until `wake` becomes readable
// (its write end closed: the watch is stopping).
void watch(int wake, const StdinWatch::OnEnd& on_end) {
  char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      on_end("cannot wait for its standard input: " + errno_text());
      return;
    }
    // Looked at before the input: when a stop and the end of input come together, the thread
    // leaves without calling on_end.
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    // A closed pipe may report only POLLHUP; read then returns 0, which is the end.
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) continue;
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    on_end(n == 0 ? std::string("its standard input ended") : "cannot read its standard input: " + errno_text());
    return;
  }
}

}  // namespace

struct StdinWatch::Impl {
  UniqueFd wake_read;
  UniqueFd wake_write;  // closed to stop the thread
  std::thread thread;
};

bool stdin_is_pipe() {
  struct stat st {};
  return ::fstat(STDIN_FILENO, &st) == 0 && S_ISFIFO(st.st_mode);
}

Result<std::unique_ptr<StdinWatch>> StdinWatch::start(OnEnd on_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail("cannot watch standard input: " + errno_text());
  UniqueFd wake_read(fds[0]), wake_write(fds[1]);
  auto impl = std::make_unique<Impl>();
  impl->wake_read = std::move(wake_read);
  impl->wake_write = std::move(wake_write);
  try {
    // The thread gets a bare descriptor number, so Impl must keep wake_read open until the join is
    // done.
    impl->thread = std::thread([wake = impl->wake_read.get(), on_end = std::move(on_end)] { watch(wake, on_end); });
  } catch (const std::system_error& e) {
    return fail(std::string("cannot watch standard input: ") + e.what());
  }
  return std::unique_ptr<StdinWatch>(new StdinWatch(std::move(impl)));
}

StdinWatch::StdinWatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

StdinWatch::~StdinWatch() {
  impl_->wake_write.reset();
  impl_->thread.join();
}

}  // namespace lc::app
