#include "cloud/local_cloud.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/private_dir.hpp"

namespace mb::cloud {
namespace {

using Clock = std::chrono::steady_clock;
using host::UniqueFd;

constexpr std::string_view kAnnouncement = "localcloud listening on http://127.0.0.1:";
constexpr std::string_view kInstancePath = "/__localcloud/instance";
constexpr std::size_t kMaxLineBytes = 4096;
constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

void log_to_stderr(std::string_view line) { std::cerr << line << std::endl; }

host::Result<std::string> random_token() {
  unsigned char bytes[32];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return host::Error{errno_text("getrandom")};
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 0xF]);
  }
  return token;
}

int millis_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000));
}

// Waits for `events` on fd, giving up at the deadline.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const int ms = millis_left(deadline);
    if (ms == 0) return false;
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, ms);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

// Asks the listener on `port` for its instance token: the whole response.
host::Result<std::string> fetch_instance(int port, Clock::time_point deadline) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return host::Error{errno_text("socket")};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
    return host::Error{errno_text("connect")};
  }
  if (!wait_for(fd.get(), POLLOUT, deadline)) return host::Error{"no answer on port " + std::to_string(port)};
  int so_error = 0;
  socklen_t len = sizeof so_error;
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &so_error, &len) != 0 || so_error != 0) {
    return host::Error{"nothing listens on port " + std::to_string(port)};
  }
  std::string request = "GET " + std::string(kInstancePath) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nAccept: application/json\r\nConnection: close\r\n\r\n";
  std::string_view rest = request;
  while (!rest.empty()) {
    if (!wait_for(fd.get(), POLLOUT, deadline)) return host::Error{"the listener did not take the request"};
    const ssize_t n = ::send(fd.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n < 0 && errno != EINTR && errno != EAGAIN) return host::Error{errno_text("send")};
    if (n > 0) rest.remove_prefix(static_cast<std::size_t>(n));
  }
  std::string answer;
  char buffer[4096];
  while (answer.size() < kMaxAnswerBytes) {
    if (!wait_for(fd.get(), POLLIN, deadline)) break;
    const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      break;
    }
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  return answer;
}

}  // namespace

std::optional<std::filesystem::path> executable_dir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe.parent_path();
}

std::optional<int> announced_port(std::string_view line) {
  if (!line.starts_with(kAnnouncement)) return std::nullopt;
  const std::string_view rest = line.substr(kAnnouncement.size());
  int port = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), port);
  if (ec != std::errc() || end == rest.data() || port < 1 || port > 65535) return std::nullopt;
  if (end != rest.data() + rest.size() && (*end != ' ' && *end != '/')) return std::nullopt;
  return port;
}

bool echoes_token(std::string_view http_response, std::string_view token) {
  namespace http = boost::beast::http;
  if (token.empty()) return false;
  http::response_parser<http::string_body> parser;
  parser.eager(true);
  parser.body_limit(kMaxAnswerBytes);
  boost::system::error_code ec;
  std::size_t used = 0;
  while (used < http_response.size() && !parser.is_done()) {
    const std::size_t n =
        parser.put(boost::asio::const_buffer(http_response.data() + used, http_response.size() - used), ec);
    if (ec == http::error::need_more) break;
    if (ec || n == 0) return false;
    used += n;
  }
  if (!parser.is_done()) {
    if (!parser.got_some()) return false;
    parser.put_eof(ec);
  }
  if (ec || !parser.is_done() || parser.get().result() != http::status::ok) return false;
  const auto doc = nlohmann::json::parse(parser.get().body(), nullptr, false);
  if (!doc.is_object()) return false;
  const auto it = doc.find("token");
  return it != doc.end() && it->is_string() && it->get_ref<const std::string&>() == token;
}

host::Result<LocalCloud> LocalCloud::start(CloudLaunch launch, std::chrono::milliseconds ready_timeout) {
  auto cloud = spawn(std::move(launch));
  if (!cloud) return cloud;
  if (auto ready = cloud.value().wait_ready(ready_timeout); !ready) return host::Error{ready.error()};
  return cloud;
}

host::Result<LocalCloud> LocalCloud::spawn(CloudLaunch launch) {
  if (::access(launch.executable.c_str(), X_OK) != 0) {
    return host::Error{launch.executable.string() + " is not executable"};
  }
  if (auto made = host::ensure_private_dir(launch.data_dir); !made) return host::Error{made.error()};
  auto token = random_token();
  if (!token) return host::Error{token.error()};

  // Everything the child needs is prepared before fork: after it only
  // async-signal-safe calls are made. Both pipe ends are close-on-exec, so
  // no other child the host starts meanwhile keeps the write end open.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return host::Error{errno_text("pipe")};
  UniqueFd read_end(fds[0]);
  UniqueFd write_end(fds[1]);
  UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null.valid()) return host::Error{errno_text("open /dev/null")};

  const std::string exe = launch.executable.string();
  const std::string data = launch.data_dir.string();
  std::vector<std::string> args{exe,    "--port", std::to_string(launch.port), "--data", data, "--instance-token",
                                token.value()};
  for (const auto& origin : launch.allowed_origins) {
    args.emplace_back("--allow-origin");
    args.push_back(origin);
  }
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return host::Error{errno_text("fork")};
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);  // the host died before prctl took effect
    // dup2 clears close-on-exec on the copies.
    if (::dup2(null.get(), 0) < 0 || ::dup2(null.get(), 1) < 0 || ::dup2(write_end.get(), 2) < 0) ::_exit(126);
    ::execv(argv[0], const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  return LocalCloud(pid, std::move(read_end), std::move(token).value(),
                    launch.log ? std::move(launch.log) : LogSink(&log_to_stderr));
}

host::Status LocalCloud::fail(std::string message) {
  stop();
  return host::Error{std::move(message)};
}

host::Status LocalCloud::wait_ready(std::chrono::milliseconds timeout) {
  if (pid_ <= 0 || !log_pipe_.valid()) return host::Error{"the local cloud is not starting"};
  const auto deadline = Clock::now() + timeout;

  // 1. The port, from the child's own start-up line.
  std::string pending;
  std::string last_line;  // what the child said last: the reason, should it end
  std::optional<int> port;
  char buffer[1024];
  while (!port) {
    if (!wait_for(log_pipe_.get(), POLLIN, deadline)) return fail("the local cloud did not start listening");
    const ssize_t n = ::read(log_pipe_.get(), buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      if (!pending.empty()) {
        log_(pending);
        last_line = pending;
      }
      return fail(last_line.empty() ? "the local cloud ended at start"
                                    : "the local cloud ended at start: " + last_line.substr(0, 300));
    }
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t eol; !port && (eol = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      log_(line);
      if (!line.empty()) last_line = line;
      port = announced_port(line);
    }
    if (pending.size() > kMaxLineBytes) {
      log_(pending);
      pending.clear();
    }
  }
  port_ = *port;

  // 2. The rest of its log goes on to the sink while it runs; the thread
  // owns the read end and ends when the child does.
  log_forwarder_ = std::thread([fd = UniqueFd(log_pipe_.release()), log = log_, pending]() mutable {
    char chunk[4096];
    for (;;) {
      std::size_t eol;
      while ((eol = pending.find('\n')) != std::string::npos) {
        log(std::string_view(pending).substr(0, eol));
        pending.erase(0, eol + 1);
      }
      if (pending.size() > kMaxLineBytes) {
        log(pending);
        pending.clear();
      }
      const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      pending.append(chunk, static_cast<std::size_t>(n));
    }
    if (!pending.empty()) log(pending);
  });

  // 3. The listener there must be this child: it echoes the token.
  auto answer = fetch_instance(port_, deadline);
  if (!answer) return fail("the local cloud did not answer: " + answer.error());
  if (!echoes_token(answer.value(), token_)) {
    return fail("the listener on port " + std::to_string(port_) + " is not the local cloud the host started");
  }
  if (!running()) return fail("the local cloud ended at start");
  return host::ok_status();
}

LocalCloud::LocalCloud(LocalCloud&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      port_(other.port_),
      log_pipe_(std::move(other.log_pipe_)),
      token_(std::move(other.token_)),
      log_(std::move(other.log_)),
      log_forwarder_(std::move(other.log_forwarder_)) {}

LocalCloud::~LocalCloud() { stop(); }

bool LocalCloud::running() const {
  if (pid_ <= 0) return false;
  int status = 0;
  return ::waitpid(pid_, &status, WNOHANG) == 0;
}

void LocalCloud::stop(std::chrono::milliseconds grace) {
  if (pid_ > 0) {
    const pid_t pid = std::exchange(pid_, -1);
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == 0) {
      ::kill(pid, SIGTERM);
      const auto deadline = Clock::now() + grace;
      bool ended = false;
      while (!ended && Clock::now() < deadline) {
        ended = ::waitpid(pid, &status, WNOHANG) != 0;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
      }
    }
  }
  // The child is gone, so its end of the log pipe is closed and the
  // forwarder reads the end of it.
  if (log_forwarder_.joinable()) log_forwarder_.join();
  log_pipe_.reset();
}

}  // namespace mb::cloud
