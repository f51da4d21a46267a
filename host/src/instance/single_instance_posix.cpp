/*
 * Provides the lock, the listening socket and the client connection on Linux. take locks a file,
 * binds a socket beside it and starts one thread that runs serve; the lock, not the socket file,
 * decides who is first. A later launch works out the same path through socket_path and connects to
 * it. Both ends compare the peer's user with their own, and both use non-blocking sockets paced by
 * poll. Destroying Impl wakes the thread through a pipe, joins it and removes the socket before
 * the lock goes.
 */
#include "instance/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "core/unique_fd_posix.hpp"

namespace mb::instance {
namespace {

using Clock = std::chrono::steady_clock;
using Fd = host::UniqueFd;

// How long one connection of the instance server may take to send its
// frame, and how many may wait at once.
constexpr auto kConnectionDeadline = std::chrono::seconds(5);
constexpr std::size_t kMaxOpenConnections = 64;

// Reads errno, so it has to run right after the failing call, before another one overwrites the
// value.
std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

// The folder for the lock and socket: $XDG_RUNTIME_DIR when usable, else
// /tmp/<identifier>-<uid> (created 0700 and checked to be ours).
host::Result<std::filesystem::path> runtime_dir(const std::string& identifier) {
  // An unset or relative value, a missing folder or one owned by someone else falls through to
  // /tmp. Launches find each other only when they arrive at the same folder, since the lock and
  // the socket both live there.
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && xdg[0] == '/') {
    struct stat st {};
    if (::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) return std::filesystem::path(xdg);
  }
  const std::filesystem::path dir = "/tmp/" + identifier + "-" + std::to_string(::getuid());
  // EEXIST is accepted because an earlier run may have made the folder; the checks below decide
  // whether it can be used.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return host::Error{errno_text("mkdir " + dir.string())};
  struct stat st {};
  // lstat does not follow a symbolic link, so a link at this path fails the folder test even when
  // it points to a folder of ours.
  if (::lstat(dir.c_str(), &st) != 0) return host::Error{errno_text("stat " + dir.string())};
  // 0077 covers the group and other bits: mode 0700 leaves 0 and passes, 0750 leaves 0050 and is
  // refused.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0077) != 0) {
    return host::Error{dir.string() + " is not a private folder of this user"};
  }
  return dir;
}

// take builds the same ".sock" name itself, so the two must change together or later launches
// would look in the wrong place.
host::Result<std::filesystem::path> socket_path(const std::string& identifier) {
  auto dir = runtime_dir(identifier);
  if (!dir) return host::Error{dir.error()};
  return dir.value() / (identifier + ".sock");
}

host::Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string s = path.string();
  // The comparison keeps room for the closing zero: with Linux's 108-byte sun_path, 107 characters
  // fit and 108 are refused.
  if (s.size() >= sizeof(addr.sun_path)) return host::Error{"socket path too long: " + s};
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return addr;
}

// Waits until fd is ready for `events` or the deadline passes.
bool wait_ready(int fd, short events, Clock::time_point deadline) {
  // The time left is worked out anew each round, so a signal that interrupts poll does not
  // lengthen the wait. Error and hang-up events also count as ready, which leaves the caller's
  // next send or recv to report them.
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

// The kernel supplies these credentials, so the result does not depend on anything the peer sends.
// A failed query counts as a different user.
bool same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::getuid();
}

}  // namespace

// ---- the first instance ----------------------------------------------------

struct InstanceServer::Impl {
  Impl(Fd lock_fd, Fd listen_fd, Fd stop_read_fd, Fd stop_write_fd, std::filesystem::path path,
       HandOverHandler handler)
      : lock(std::move(lock_fd)), listener(std::move(listen_fd)), stop_read(std::move(stop_read_fd)),
        stop_write(std::move(stop_write_fd)), socket_path(std::move(path)), on_hand_over(std::move(handler)) {
    // Started in the body, once the other members are set, because serve uses them straight away.
    thread = std::thread([this] { serve(); });
  }
  ~Impl() {
    // The byte makes stop_read readable, which ends the loop in serve. The join has to come before
    // the members go, since the thread still uses the sockets and the handler. For the same reason
    // the server must not be destroyed from inside its handler: the thread would be joining
    // itself.
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(stop_write.get(), &b, 1);
    if (thread.joinable()) thread.join();
    ::unlink(socket_path.c_str());
    // The lock is released last (members go in reverse order), after the
    // socket is gone.
  }
  void serve();

  Fd lock;
  Fd listener;
  Fd stop_read;
  Fd stop_write;
  std::filesystem::path socket_path;
  HandOverHandler on_hand_over;
  std::thread thread;
};

InstanceServer::InstanceServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here because unique_ptr needs the complete Impl to destroy it.
InstanceServer::~InstanceServer() = default;

// One thread, one poll loop over the listener and every open connection:
// each connection reads at its own pace until its frame is complete, has its
// own short deadline, and never holds up another one.
void InstanceServer::Impl::serve() {
  // There is no separate state flag: a connection is reading while `out` is empty and writing once
  // it is not.
  struct Connection {
    Fd fd;
    Clock::time_point deadline;
    std::string in;   // bytes of the frame read so far
    std::string out;  // the acknowledgement still to send
  };
  std::vector<Connection> open;

  for (;;) {
    // The listener is at index 0, the stop pipe at 1 and open[i] at i + 2. The list is rebuilt
    // each round so that these positions match `open`.
    std::vector<pollfd> fds{{listener.get(), POLLIN, 0}, {stop_read.get(), POLLIN, 0}};
    auto wake = Clock::now() + std::chrono::hours(1);
    for (const auto& c : open) {
      fds.push_back({c.fd.get(), static_cast<short>(c.out.empty() ? POLLIN : POLLOUT), 0});
      wake = std::min(wake, c.deadline);
    }
    // The cast rounds down, so one millisecond is added: with 0.4 ms left, poll waits 1 ms instead
    // of spinning on 0. A deadline already passed gives 0.
    const auto wait_ms = std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count() + 1);
    const int r = ::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(wait_ms, 60'000)));
    if (r < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;

    const auto now = Clock::now();
    std::vector<Connection> still_open;
    for (std::size_t i = 0; i < open.size(); ++i) {
      Connection& c = open[i];
      const short ready = r > 0 ? fds[i + 2].revents : 0;
      bool done = false;
      if (ready != 0 && c.out.empty()) {
        char buffer[4096];
        const ssize_t n = ::recv(c.fd.get(), buffer, sizeof buffer, 0);
        // Zero bytes means the client closed before its frame was complete.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
          done = true;
        } else if (n > 0) {
          c.in.append(buffer, static_cast<std::size_t>(n));
          // No answer yet leaves `out` empty and the connection reading; an empty answer marks it
          // done at once.
          if (auto answer = answer_hand_over(c.in, on_hand_over)) {
            c.out = std::move(*answer);
            done = c.out.empty();
          }
        }
      }
      // An answer made just above waits for the next round, since this round polled the connection
      // for reading only. MSG_NOSIGNAL turns a vanished client into an error instead of a SIGPIPE
      // that could end the process.
      if (!done && !c.out.empty() && (ready & POLLOUT) != 0) {
        const ssize_t n = ::send(c.fd.get(), c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (n > 0) c.out.erase(0, static_cast<std::size_t>(n));
        done = c.out.empty() || (n < 0 && errno != EINTR && errno != EAGAIN);
      }
      if ((ready & (POLLERR | POLLHUP | POLLNVAL)) != 0 && c.out.empty()) done = true;
      // The deadline is set on accepting and traffic does not extend it. Connections not moved
      // across are closed when `open` is replaced.
      if (!done && now < c.deadline) still_open.push_back(std::move(c));
    }
    open = std::move(still_open);

    if (r > 0 && (fds[0].revents & POLLIN) != 0) {
      // The listener does not block, so this takes waiting clients until accept4 fails. It comes
      // after the pass over `open`, because adding or erasing entries earlier would upset the i +
      // 2 pairing.
      for (;;) {
        Fd conn(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!conn.valid()) break;
        if (!same_user(conn.get())) continue;
        // At the limit the oldest waiting connection gives way to the new one.
        if (open.size() >= kMaxOpenConnections) open.erase(open.begin());
        open.push_back({std::move(conn), Clock::now() + kConnectionDeadline, {}, {}});
      }
    }
  }
}

host::Result<std::unique_ptr<InstanceServer>> InstanceServer::take(const std::string& identifier,
                                                                   HandOverHandler on_hand_over) {
  auto dir = runtime_dir(identifier);
  if (!dir) return host::Error{dir.error()};
  const std::filesystem::path lock_path = dir.value() / (identifier + ".lock");
  const std::filesystem::path sock_path = dir.value() / (identifier + ".sock");
  auto addr = socket_address(sock_path);
  if (!addr) return host::Error{addr.error()};

  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) return host::Error{errno_text("open " + lock_path.string())};
  // LOCK_NB makes this return at once, and a null server tells acquire to hand over. An flock
  // belongs to the open file, so a second acquire within this process is turned away too. The lock
  // file is left in place: removing it could let two processes lock different files under one
  // name.
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return host::Error{errno_text("lock " + lock_path.string())};
    return std::unique_ptr<InstanceServer>();
  }

  // We are the first instance; whatever sits at the socket path is stale.
  ::unlink(sock_path.c_str());
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (listener.get() < 0) return host::Error{errno_text("socket")};
  // bind fails when the path exists, hence the unlink before it. That unlink must stay behind the
  // lock, or a later launch would remove a live socket.
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&addr.value()), sizeof(sockaddr_un)) != 0) {
    return host::Error{errno_text("bind " + sock_path.string())};
  }
  ::chmod(sock_path.c_str(), 0600);
  // Until this succeeds a client's connect fails, which is the gap the retry in hand_over covers.
  if (::listen(listener.get(), SOMAXCONN) != 0) return host::Error{errno_text("listen")};
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC) != 0) return host::Error{errno_text("pipe")};
  // Impl's constructor starts the thread, so the listener and the stop pipe must be ready by now.
  auto impl = std::make_unique<Impl>(std::move(lock), std::move(listener), Fd(stop[0]), Fd(stop[1]), sock_path,
                                     std::move(on_hand_over));
  return std::unique_ptr<InstanceServer>(new InstanceServer(std::move(impl)));
}

host::Result<std::string> SingleInstance::channel_address(const std::string& identifier) {
  auto path = socket_path(identifier);
  if (!path) return host::Error{path.error()};
  return path.value().string();
}

// ---- a later launch ----------------------------------------------------------

struct InstanceClient::Impl {
  Fd fd;
};

InstanceClient::InstanceClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstanceClient::InstanceClient(InstanceClient&&) noexcept = default;
InstanceClient& InstanceClient::operator=(InstanceClient&&) noexcept = default;
InstanceClient::~InstanceClient() = default;

host::Result<InstanceClient> InstanceClient::connect(const std::string& identifier) {
  auto path = socket_path(identifier);
  if (!path) return host::Error{path.error()};
  auto addr = socket_address(path.value());
  if (!addr) return host::Error{addr.error()};
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return host::Error{errno_text("socket")};
  // A Unix socket connects at once or not at all.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr.value()), sizeof(sockaddr_un)) != 0) {
    return host::Error{errno_text("connect " + path.value().string())};
  }
  // Checked before any byte is sent, so the arguments and working directory do not reach another
  // user's process.
  if (!same_user(fd.get())) return host::Error{"the instance socket belongs to another user"};
  auto impl = std::make_unique<Impl>();
  impl->fd = std::move(fd);
  return InstanceClient(std::move(impl));
}

bool InstanceClient::send(std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    if (!wait_ready(impl_->fd.get(), POLLOUT, deadline)) return false;
    const ssize_t n = ::send(impl_->fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      // Readiness can be gone by the time of the call; the loop then waits again under the same
      // deadline.
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Takes no more than `size` bytes and leaves the rest in the socket, which lets hand_over read the
// 4-byte head and then the body. A size of 0 returns an empty string without waiting.
host::Result<std::string> InstanceClient::receive(std::size_t size, Clock::time_point deadline) {
  std::string out(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    if (!wait_ready(impl_->fd.get(), POLLIN, deadline)) return host::Error{"no answer in time"};
    const ssize_t n = ::recv(impl_->fd.get(), out.data() + got, size - got, 0);
    if (n == 0) return host::Error{"the connection was closed"};
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return host::Error{errno_text("recv")};
    }
    got += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace mb::instance
