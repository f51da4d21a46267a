#include "instance/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "core/unique_fd.hpp"

namespace mb::instance {
namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// How long one connection of the instance server may take to send its
// frame, and how many may wait at once.
constexpr auto kConnectionDeadline = std::chrono::seconds(5);
constexpr std::size_t kMaxOpenConnections = 64;

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

using Fd = host::UniqueFd;

host::Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string s = path.string();
  if (s.size() >= sizeof(addr.sun_path)) return host::Error{"socket path too long: " + s};
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return addr;
}

// Waits until fd is ready for `events` or the deadline passes.
bool wait_ready(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

bool write_all(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    if (!wait_ready(fd, POLLOUT, deadline)) return false;
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool read_exact(int fd, char* out, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    if (!wait_ready(fd, POLLIN, deadline)) return false;
    const ssize_t n = ::recv(fd, out, size, 0);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

host::Result<std::string> read_frame(int fd, Clock::time_point deadline) {
  unsigned char head[4];
  if (!read_exact(fd, reinterpret_cast<char*>(head), 4, deadline)) return host::Error{"no frame"};
  const std::size_t size = (std::size_t{head[0]} << 24) | (std::size_t{head[1]} << 16) |
                           (std::size_t{head[2]} << 8) | std::size_t{head[3]};
  if (size > kMaxFrameBytes) return host::Error{"frame too large"};
  std::string body(size, '\0');
  if (!read_exact(fd, body.data(), size, deadline)) return host::Error{"truncated frame"};
  return body;
}

bool same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::getuid();
}

host::Result<Fd> connect_to(const std::filesystem::path& path) {
  auto addr = socket_address(path);
  if (!addr) return host::Error{addr.error()};
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return host::Error{errno_text("socket")};
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr.value()), sizeof(sockaddr_un)) != 0) {
    return host::Error{errno_text("connect " + path.string())};
  }
  return fd;
}

// Second instance: deliver the hand-over and wait for the acknowledgement.
host::Status hand_over(const std::filesystem::path& socket_path, const HandOver& me) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // The first instance may hold the lock but not listen yet; retry briefly.
  host::Result<Fd> fd = host::Error{"not tried"};
  while (true) {
    fd = connect_to(socket_path);
    if (fd || Clock::now() >= deadline) break;
    ::usleep(50 * 1000);
  }
  if (!fd) return host::Error{"the running instance does not answer: " + fd.error()};
  if (!same_user(fd.value().get())) return host::Error{"the instance socket belongs to another user"};
  if (!write_all(fd.value().get(), encode_frame(encode_hand_over(me)), deadline)) {
    return host::Error{"could not send the hand-over"};
  }
  auto ack = read_frame(fd.value().get(), deadline);
  if (!ack) return host::Error{"the running instance did not acknowledge: " + ack.error()};
  const Json doc = Json::parse(ack.value(), nullptr, false);
  if (!doc.is_object() || doc.value("ok", false) != true) return host::Error{"the running instance refused"};
  return host::ok_status();
}

}  // namespace

std::string encode_frame(std::string_view payload) {
  const auto n = static_cast<std::uint32_t>(payload.size());
  std::string out;
  out.push_back(static_cast<char>((n >> 24) & 0xFF));
  out.push_back(static_cast<char>((n >> 16) & 0xFF));
  out.push_back(static_cast<char>((n >> 8) & 0xFF));
  out.push_back(static_cast<char>(n & 0xFF));
  out.append(payload);
  return out;
}

std::string encode_hand_over(const HandOver& h) {
  return Json{{"argv", h.argv}, {"cwd", h.cwd}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

host::Result<HandOver> decode_hand_over(std::string_view json) {
  const Json doc = Json::parse(json, nullptr, false);
  if (!doc.is_object()) return host::Error{"hand-over is not a JSON object"};
  HandOver h;
  const auto argv = doc.find("argv");
  if (argv == doc.end() || !argv->is_array()) return host::Error{"hand-over has no argv"};
  for (const Json& a : *argv) {
    if (!a.is_string()) return host::Error{"hand-over argv holds a non-text value"};
    h.argv.push_back(a.get<std::string>());
  }
  const auto cwd = doc.find("cwd");
  if (cwd == doc.end() || !cwd->is_string()) return host::Error{"hand-over has no cwd"};
  h.cwd = cwd->get<std::string>();
  return h;
}

InstanceServer::InstanceServer(int lock_fd, int listen_fd, std::filesystem::path socket_path,
                               std::function<void(const HandOver&)> on_hand_over)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)),
      on_hand_over_(std::move(on_hand_over)) {
  if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) stop_pipe_[0] = stop_pipe_[1] = -1;
  thread_ = std::thread([this] { serve(); });
}

InstanceServer::~InstanceServer() {
  if (stop_pipe_[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(stop_pipe_[1], &b, 1);
  }
  if (thread_.joinable()) thread_.join();
  ::unlink(socket_path_.c_str());
  ::close(listen_fd_);
  for (int fd : stop_pipe_) {
    if (fd >= 0) ::close(fd);
  }
  ::close(lock_fd_);  // releases the lock last, after the socket is gone
}

// One thread, one poll loop over the listener and every open connection:
// each connection reads at its own pace until its frame is complete, has its
// own short deadline, and never holds up another one.
void InstanceServer::serve() {
  struct Connection {
    Fd fd;
    Clock::time_point deadline;
    std::string in;   // bytes of the frame read so far
    std::string out;  // the acknowledgement still to send
  };
  std::vector<Connection> open;

  // What the frame read so far asks for: nothing yet, or the answer to send.
  auto answer_for = [this](const std::string& in) -> std::optional<std::string> {
    if (in.size() < 4) return std::nullopt;
    const auto* head = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t size = (std::size_t{head[0]} << 24) | (std::size_t{head[1]} << 16) |
                             (std::size_t{head[2]} << 8) | std::size_t{head[3]};
    if (size > kMaxFrameBytes) return std::string();  // close without an answer
    if (in.size() < 4 + size) return std::nullopt;
    auto h = decode_hand_over(std::string_view(in).substr(4, size));
    if (!h) return encode_frame(R"({"ok":false})");
    try {
      on_hand_over_(h.value());
    } catch (...) {
      // The hand-over is best effort; the second process still gets its answer.
    }
    return encode_frame(R"({"ok":true})");
  };

  for (;;) {
    std::vector<pollfd> fds{{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    auto wake = Clock::now() + std::chrono::hours(1);
    for (const auto& c : open) {
      fds.push_back({c.fd.get(), static_cast<short>(c.out.empty() ? POLLIN : POLLOUT), 0});
      wake = std::min(wake, c.deadline);
    }
    const auto wait_ms = std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count() + 1);
    const int r = ::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(wait_ms, 60'000)));
    if (r < 0 && errno != EINTR) return;
    if (stop_pipe_[0] >= 0 && fds[1].revents != 0) return;

    const auto now = Clock::now();
    std::vector<Connection> still_open;
    for (std::size_t i = 0; i < open.size(); ++i) {
      Connection& c = open[i];
      const short ready = r > 0 ? fds[i + 2].revents : 0;
      bool done = false;
      if (ready != 0 && c.out.empty()) {
        char buffer[4096];
        const ssize_t n = ::recv(c.fd.get(), buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
          done = true;
        } else if (n > 0) {
          c.in.append(buffer, static_cast<std::size_t>(n));
          if (auto answer = answer_for(c.in)) {
            c.out = std::move(*answer);
            done = c.out.empty();
          }
        }
      }
      if (!done && !c.out.empty() && (ready & POLLOUT) != 0) {
        const ssize_t n = ::send(c.fd.get(), c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (n > 0) c.out.erase(0, static_cast<std::size_t>(n));
        done = c.out.empty() || (n < 0 && errno != EINTR && errno != EAGAIN);
      }
      if ((ready & (POLLERR | POLLHUP | POLLNVAL)) != 0 && c.out.empty()) done = true;
      if (!done && now < c.deadline) still_open.push_back(std::move(c));
    }
    open = std::move(still_open);

    if (r > 0 && (fds[0].revents & POLLIN) != 0) {
      for (;;) {
        Fd conn(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!conn.valid()) break;
        if (!same_user(conn.get())) continue;
        // At the limit the oldest waiting connection gives way to the new one.
        if (open.size() >= kMaxOpenConnections) open.erase(open.begin());
        open.push_back({std::move(conn), Clock::now() + kConnectionDeadline, {}, {}});
      }
    }
  }
}

host::Result<std::filesystem::path> SingleInstance::runtime_dir(const std::string& identifier) {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && xdg[0] == '/') {
    struct stat st {};
    if (::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) return std::filesystem::path(xdg);
  }
  const std::filesystem::path dir = "/tmp/" + identifier + "-" + std::to_string(::getuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return host::Error{errno_text("mkdir " + dir.string())};
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return host::Error{errno_text("stat " + dir.string())};
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0077) != 0) {
    return host::Error{dir.string() + " is not a private folder of this user"};
  }
  return dir;
}

host::Result<Outcome> SingleInstance::acquire(const std::filesystem::path& dir, const std::string& identifier,
                                              const HandOver& me,
                                              std::function<void(const HandOver&)> on_hand_over) {
  const std::filesystem::path lock_path = dir / (identifier + ".lock");
  const std::filesystem::path socket_path = dir / (identifier + ".sock");
  if (auto addr = socket_address(socket_path); !addr) return host::Error{addr.error()};

  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) return host::Error{errno_text("open " + lock_path.string())};
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return host::Error{errno_text("lock " + lock_path.string())};
    auto sent = hand_over(socket_path, me);
    if (!sent) return host::Error{sent.error()};
    return Outcome{};
  }

  // We are the first instance; whatever sits at the socket path is stale.
  ::unlink(socket_path.c_str());
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (listener.get() < 0) return host::Error{errno_text("socket")};
  const sockaddr_un addr = socket_address(socket_path).value();
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    return host::Error{errno_text("bind " + socket_path.string())};
  }
  ::chmod(socket_path.c_str(), 0600);
  if (::listen(listener.get(), SOMAXCONN) != 0) return host::Error{errno_text("listen")};
  Outcome out;
  out.server.reset(new InstanceServer(lock.release(), listener.release(), socket_path, std::move(on_hand_over)));
  return out;
}

}  // namespace mb::instance
