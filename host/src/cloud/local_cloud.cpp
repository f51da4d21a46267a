#include "cloud/local_cloud.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace mb::cloud {
namespace {

using Clock = std::chrono::steady_clock;

bool port_accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

std::optional<std::filesystem::path> executable_dir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe.parent_path();
}

host::Result<int> pick_free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return host::Error{std::string("socket: ") + std::strerror(errno)};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    const std::string err = std::strerror(errno);
    ::close(fd);
    return host::Error{"cannot find a free port: " + err};
  }
  ::close(fd);
  return static_cast<int>(ntohs(addr.sin_port));
}

host::Result<LocalCloud> LocalCloud::start(const std::filesystem::path& executable,
                                           const std::filesystem::path& data_dir,
                                           std::chrono::milliseconds ready_timeout) {
  auto cloud = spawn(executable, data_dir);
  if (!cloud) return cloud;
  if (auto ready = cloud.value().wait_ready(ready_timeout); !ready) return host::Error{ready.error()};
  return cloud;
}

host::Result<LocalCloud> LocalCloud::spawn(const std::filesystem::path& executable,
                                           const std::filesystem::path& data_dir) {
  if (::access(executable.c_str(), X_OK) != 0) return host::Error{executable.string() + " is not executable"};
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) return host::Error{"cannot create " + data_dir.string() + ": " + ec.message()};
  auto port = pick_free_port();
  if (!port) return host::Error{port.error()};

  // Everything the child needs is prepared before fork: after it only
  // async-signal-safe calls are made.
  const std::string exe = executable.string();
  const std::string port_text = std::to_string(port.value());
  const std::string data = data_dir.string();
  std::vector<const char*> argv{exe.c_str(), "--port", port_text.c_str(), "--data", data.c_str(), nullptr};
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return host::Error{std::string("fork: ") + std::strerror(errno)};
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);  // the host died before prctl took effect
    ::execv(argv[0], const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }

  return LocalCloud(pid, port.value());
}

host::Status LocalCloud::wait_ready(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (!running()) {
      pid_ = -1;
      return host::Error{"the local cloud ended at start"};
    }
    if (port_accepts(port_)) return host::ok_status();
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop();
  return host::Error{"the local cloud did not start listening"};
}

LocalCloud::LocalCloud(LocalCloud&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), port_(other.port_) {}

LocalCloud::~LocalCloud() { stop(); }

bool LocalCloud::running() const {
  if (pid_ <= 0) return false;
  int status = 0;
  return ::waitpid(pid_, &status, WNOHANG) == 0;
}

void LocalCloud::stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return;
  const pid_t pid = std::exchange(pid_, -1);
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) != 0) return;  // already reaped or gone
  ::kill(pid, SIGTERM);
  const auto deadline = Clock::now() + grace;
  while (Clock::now() < deadline) {
    if (::waitpid(pid, &status, WNOHANG) != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
}

}  // namespace mb::cloud
