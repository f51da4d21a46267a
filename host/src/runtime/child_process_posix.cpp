/*
 * Starts a child with fork and exec, reads its standard error through a pipe and ends it with
 * signals. start hands the pid and the pipe's read end to an Impl; running and stop then learn of
 * the child's end by reaping it under the mutex. Reaping is remembered, so no signal goes to a pid
 * that has been given up.
 */
#include "runtime/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/unique_fd_posix.hpp"

namespace mb::runtime {
namespace {

using Clock = std::chrono::steady_clock;

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

struct ChildProcess::Impl {
  pid_t pid = -1;
  host::UniqueFd error_output;  // read end of the child's standard error
  mutable std::mutex mutex;
  mutable bool ended = false;  // reaped: the pid may belong to another process now

  // Under `mutex`.
  bool reap(bool wait) const {
    if (ended) return true;
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, wait ? 0 : WNOHANG);
    // 0 comes back only with WNOHANG while the child still runs; the pid or -1 both count as
    // ended.
    ended = r != 0;  // reaped, or not our child any more
    return ended;
  }
};

host::Result<ChildProcess> ChildProcess::start(const std::filesystem::path& executable,
                                               const std::vector<std::string>& arguments) {
  // Checked up front because a failed execv shows only as exit code 127 in the child, not as an
  // error here.
  if (::access(executable.c_str(), X_OK) != 0) return host::Error{executable.string() + " is not executable"};

  // Everything the child needs is prepared before fork: after it only
  // async-signal-safe calls are made. Both pipe ends are close-on-exec, so
  // no other child started meanwhile keeps the write end open.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return host::Error{errno_text("pipe")};
  host::UniqueFd read_end(fds[0]);
  host::UniqueFd write_end(fds[1]);
  host::UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null.valid()) return host::Error{errno_text("open /dev/null")};

  // argv holds bare pointers into this string and into arguments, so both must stay alive and
  // unchanged until the fork.
  const std::string program = executable.string();
  std::vector<const char*> argv{program.c_str()};
  for (const auto& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  // Taken before fork, so the child can tell whether its parent is still the same process.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return host::Error{errno_text("fork")};
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);  // the parent died before prctl took effect
    // dup2 clears close-on-exec on the copies.
    if (::dup2(null.get(), 0) < 0 || ::dup2(null.get(), 1) < 0 || ::dup2(write_end.get(), 2) < 0) ::_exit(126);
    ::execv(argv[0], const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  // On return the parent's write end closes, so a read can reach end of file once the child is
  // gone.
  auto impl = std::make_unique<Impl>();
  impl->pid = pid;
  impl->error_output = std::move(read_end);
  return ChildProcess(std::move(impl));
}

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ChildProcess::ChildProcess(ChildProcess&& other) noexcept = default;
// The old child is stopped first, so assigning can block for the default grace period.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    stop();
    impl_ = std::move(other.impl_);
  }
  return *this;
}
ChildProcess::~ChildProcess() { stop(); }

ProcessId ChildProcess::id() const { return impl_ ? impl_->pid : -1; }

bool ChildProcess::running() const {
  if (!impl_) return false;
  std::lock_guard lock(impl_->mutex);
  return !impl_->reap(false);
}

// Takes no lock: a read may block for as long as the child is silent, and would hold up running()
// and stop(). End of file and read errors both give 0.
std::size_t ChildProcess::read_error_output(char* buffer, std::size_t size) {
  if (!impl_) return 0;
  for (;;) {
    const ssize_t n = ::read(impl_->error_output.get(), buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
}

// Holds the mutex throughout, so running() on another thread waits until the child has ended. The
// first reap avoids signalling a child that is already gone.
void ChildProcess::stop(std::chrono::milliseconds grace) {
  if (!impl_) return;
  std::lock_guard lock(impl_->mutex);
  if (impl_->reap(false)) return;
  ::kill(impl_->pid, SIGTERM);
  const auto deadline = Clock::now() + grace;
  while (!impl_->reap(false)) {
    if (Clock::now() >= deadline) {
      ::kill(impl_->pid, SIGKILL);
      impl_->reap(true);
      return;
    }
    // waitpid has no timeout, so the child is polled; a grace of two seconds allows about 100
    // checks before SIGKILL.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::optional<std::filesystem::path> executable_dir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe.parent_path();
}

std::string executable_name(std::string_view stem) { return std::string(stem); }

}  // namespace mb::runtime
