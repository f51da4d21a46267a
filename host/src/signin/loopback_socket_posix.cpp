/*
 * Opens a TCP listener on the loopback address and carries one browser exchange at a time over the
 * connections it takes. open() yields the listener, redirect_uri() names the port it got,
 * InputWait sleeps until a watched socket has something to report, and then try_accept,
 * read_available and answer_and_close do the work. Only the wait sleeps; the socket calls after it
 * return at once. A Socket owns its descriptor, while InputWait holds bare copies of the handles.
 */
#include "loopback_socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace mb::signin {
namespace {

std::string system_error_text(int error) { return std::system_category().message(error); }

int fd_of(const Socket& socket) { return static_cast<int>(socket.handle()); }

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    // The old descriptor goes to a local that closes it at the end of this block, after handle_
    // already holds the new one.
    Socket old(handle_);
    handle_ = other.release();
  }
  return *this;
}

Socket::~Socket() {
  if (valid()) ::close(fd_of(*this));
}

// Leaving kNone behind keeps the moved-from socket's destructor from closing a descriptor that now
// has another owner.
Socket::Handle Socket::release() noexcept { return std::exchange(handle_, kNone); }

Result<LoopbackListener> LoopbackListener::open() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Error{system_error_text(errno)};
  // Owned from here on, so every error return below closes the descriptor; the error text is built
  // before that close can change errno.
  Socket socket(static_cast<Socket::Handle>(fd));

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back below.
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    return Error{system_error_text(errno)};
  }

  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return Error{system_error_text(errno)};

  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return Error{system_error_text(errno)};
  return LoopbackListener(std::move(socket), ntohs(bound.sin_port));
}

std::string LoopbackListener::redirect_uri() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::optional<Socket> LoopbackListener::try_accept() const {
  // On Linux an accepted socket does not take over the listener's non-blocking flag, so it is
  // requested here.
  const int fd = ::accept4(fd_of(socket_), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return std::nullopt;
  return Socket(static_cast<Socket::Handle>(fd));
}

std::size_t InputWait::watch(const Socket& socket) {
  // Only the handle is kept, so the socket must stay open until the waiting is done. The returned
  // index is its place in ready_.
  watched_.push_back(socket.handle());
  return watched_.size() - 1;
}

bool InputWait::wait(std::chrono::milliseconds timeout) {
  std::vector<pollfd> fds;
  fds.reserve(watched_.size());
  for (const Socket::Handle h : watched_) fds.push_back(pollfd{static_cast<int>(h), POLLIN, 0});
  ready_.assign(watched_.size(), false);
  // A negative timeout would make poll wait forever, so -5 becomes 0; 90,000 becomes 60,000, and a
  // longer wait takes another call.
  const int r = ::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(timeout.count(), 0, 60'000)));
  if (r < 0) return errno == EINTR;  // a signal is no failure: nothing is ready
  // Hang-ups and errors are reported without being asked for and count as ready, so the next read
  // finds out about them.
  for (std::size_t i = 0; i < fds.size(); ++i) ready_[i] = fds[i].revents != 0;
  return true;
}

ReadState read_available(const Socket& connection, std::string& buffer, std::size_t limit) {
  char chunk[1024];
  while (buffer.size() < limit) {
    // The limit is for the whole buffer, carried over between calls: with a limit of 4096 and 4000
    // bytes held, at most 96 are read.
    const std::size_t room = std::min(sizeof chunk, limit - buffer.size());
    const ssize_t received = ::recv(fd_of(connection), chunk, room, 0);
    if (received > 0) {
      buffer.append(chunk, static_cast<std::size_t>(received));
      continue;
    }
    if (received < 0 && errno == EINTR) continue;
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadState::Open;
    return ReadState::Closed;  // end of stream or a failed connection
  }
  return ReadState::Open;
}

void answer_and_close(Socket connection, std::string_view answer) {
  std::size_t sent = 0;
  while (sent < answer.size()) {
    // MSG_NOSIGNAL turns a vanished client into an error instead of a SIGPIPE that would end the
    // process. A full send buffer ends the loop, and the rest is dropped.
    const ssize_t n =
        ::send(fd_of(connection), answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  // End our side first so the client gets the page and a clean end of
  // stream before the close; closing with unread input (an oversized
  // request) resets the connection, and some stacks drop received data on
  // a reset.
  (void)::shutdown(fd_of(connection), SHUT_WR);
}

}  // namespace mb::signin
