// --stop-on-stdin-eof on Linux, with the server run as a child process: the
// end of a piped input stops it cleanly (exit status 0); SIGTERM still does
// while the pipe stays open; input that is not a pipe, or a server started
// without the option, is not watched. (On Windows the host's tests stop the
// real server through the end of its input.)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/unique_fd_posix.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using lc::UniqueFd;
using namespace std::chrono_literals;

// Start-up and shutdown under the sanitizers on a busy machine.
constexpr auto kDeadline = 60s;

enum class Input { pipe, dev_null };

// localcloud as a child: its input a pipe this test holds (or /dev/null),
// its standard error a pipe this test reads.
class Server {
 public:
  Server(Input input, const std::vector<std::string>& arguments) {
    int in[2] = {-1, -1}, err[2];
    if (input == Input::pipe && ::pipe2(in, O_CLOEXEC) != 0) return;
    if (input == Input::dev_null) in[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    UniqueFd child_in(in[0]);
    input_ = UniqueFd(in[1]);
    if (::pipe2(err, O_CLOEXEC) != 0) return;
    UniqueFd child_err(err[1]);
    error_ = UniqueFd(err[0]);
    std::vector<const char*> argv{LC_EXECUTABLE};
    for (const auto& a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::dup2(child_in.get(), 0) < 0 || ::dup2(child_err.get(), 2) < 0) ::_exit(126);
      ::execv(argv[0], const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
  }
  ~Server() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool started() const { return pid_ > 0 && error_.get() >= 0; }
  void close_input() { input_.reset(); }
  void terminate() { ::kill(pid_, SIGTERM); }

  // Reads its standard error until a line starts with `prefix`.
  bool wait_for_line(const std::string& prefix) {
    const auto deadline = Clock::now() + kDeadline;
    for (;;) {
      for (std::size_t start = 0, eol; (eol = said_.find('\n', start)) != std::string::npos; start = eol + 1) {
        if (said_.compare(start, prefix.size(), prefix) == 0) return true;
      }
      if (!read_some(deadline)) return false;
    }
  }

  // Its exit status, once it has ended; nullopt when it has not by the
  // deadline. Reads the rest of its output meanwhile.
  std::optional<int> wait_for_exit() {
    const auto deadline = Clock::now() + kDeadline;
    while (read_some(deadline)) {
    }
    while (!status_ && Clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    return status_;
  }

  const std::string& said() const { return said_; }

 private:
  // False at the end of its output or at the deadline.
  bool read_some(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{error_.get(), POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(error_.get(), buffer, sizeof buffer);
    if (n <= 0) return false;
    said_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  UniqueFd input_, error_;
  std::string said_;
  std::optional<int> status_;
};

TEST(StdinWatchPosix, OnlyTheEndOfAPipedInputStopsTheServerAndEveryStopIsClean) {
  struct Case {
    const char* name;
    Input input;
    bool option;
    bool close_input;
    bool stops_on_its_own;
  };
  const std::vector<Case> cases = {
      {"the end of a piped input", Input::pipe, true, true, true},
      {"SIGTERM while the pipe stays open", Input::pipe, true, false, false},
      {"input from /dev/null is not watched", Input::dev_null, true, false, false},
      {"without the option the input is not watched", Input::pipe, false, true, false},
  };
  const std::string ended = "localcloud stopping: its standard input ended";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"--port", "0", "--memory"};
    if (c.option) args.push_back("--stop-on-stdin-eof");
    Server server(c.input, args);
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.wait_for_line("localcloud listening on ")) << server.said();
    if (c.close_input) server.close_input();
    if (c.stops_on_its_own) {
      ASSERT_TRUE(server.wait_for_line(ended)) << server.said();
    } else {
      // Asked the other way. A watch that wrongly took the end of its input
      // (or /dev/null) for the request would almost always have said so
      // first; the clean exit with the pipe still open is the point too.
      server.terminate();
    }
    const auto status = server.wait_for_exit();
    ASSERT_TRUE(status.has_value()) << "still running\n" << server.said();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status << "\n" << server.said();
    EXPECT_NE(server.said().find("localcloud stopped\n"), std::string::npos) << server.said();
    EXPECT_EQ(server.said().find(ended) != std::string::npos, c.stops_on_its_own) << server.said();
  }
}

}  // namespace
