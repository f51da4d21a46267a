// Times one start of a program the way a native parent starts it
// (posix_spawn): from the spawn until its stderr says "listening on", or
// until it exits when it never does (the --help floor). Prints milliseconds;
// a listening child is then stopped with SIGTERM and waited for.
//   start-timer <program> [args...]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: start-timer <program> [args...]\n");
    return 2;
  }
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return 2;
  Fd read_end{pipe_fds[0]};
  Fd write_end{pipe_fds[1]};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.fd, 2);
  posix_spawn_file_actions_addclose(&actions, read_end.fd);

  const auto started = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int rc = posix_spawn(&child, argv[1], &actions, nullptr, argv + 1, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::fprintf(stderr, "start-timer: cannot start %s\n", argv[1]);
    return 2;
  }
  close(write_end.fd);
  write_end.fd = -1;

  std::string seen;
  bool listening = false;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(read_end.fd, buffer, sizeof buffer);
    if (n <= 0) break;  // the child exited (or closed stderr)
    seen.append(buffer, static_cast<size_t>(n));
    if (seen.find("listening on") != std::string::npos) {
      listening = true;
      break;
    }
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  if (listening) kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  std::printf("%.3f\n", ms);
  return 0;
}
