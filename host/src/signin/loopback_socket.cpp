/*
 * Creates the loopback listener on POSIX sockets, accepts browser connections, and reads and
 * answers them without blocking. A Socket owns each descriptor from the moment the system returns
 * it, so the early error returns close it too. Waiting for input is left to the caller, which
 * calls these functions once a socket is ready.
 */
#include "loopback_socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace mb::signin {
namespace {

std::string system_error_text(int error) { return std::system_category().message(error); }

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    // Takes over the current descriptor and closes it at the end of this block, after the new one
    // is in place.
    Socket old(fd_);
    fd_ = other.release();
  }
  return *this;
}

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

// Leaving -1 behind keeps the destructor from closing a descriptor that now has another owner.
int Socket::release() noexcept { return std::exchange(fd_, -1); }

Result<LoopbackListener> LoopbackListener::open() {
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return Error{system_error_text(errno)};

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.fd(), SOMAXCONN) != 0) {
    return Error{system_error_text(errno)};
  }

  // Callers accept in a loop until nothing is returned; on a blocking listener the last call would
  // hang. The existing flags are read first so that they are kept.
  const int flags = ::fcntl(socket.fd(), F_GETFL);
  if (flags < 0 || ::fcntl(socket.fd(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return Error{system_error_text(errno)};
  }

  // Port 0 made the system choose at bind, so the real number has to be asked for afterwards.
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    return Error{system_error_text(errno)};
  }
  return LoopbackListener(std::move(socket), ntohs(bound.sin_port));
}

std::string LoopbackListener::redirect_uri() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::optional<Socket> LoopbackListener::try_accept() const {
  // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is
  // requested here.
  Socket connection(::accept4(socket_.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (!connection.valid()) return std::nullopt;
  return connection;
}

ReadState read_available(const Socket& connection, std::string& buffer, std::size_t limit) {
  char chunk[1024];
  while (buffer.size() < limit) {
    // Keeps the last read within the limit: with a limit of 1500 and 1024 bytes held, it asks for
    // 476.
    const std::size_t room = std::min(sizeof chunk, limit - buffer.size());
    const ssize_t received = ::recv(connection.fd(), chunk, room, 0);
    if (received > 0) {
      buffer.append(chunk, static_cast<std::size_t>(received));
      continue;
    }
    if (received < 0 && errno == EINTR) continue;
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadState::Open;
    return ReadState::Closed;  // end of stream or a failed connection
  }
  // A full buffer also reports Open, even if more input is waiting, so the caller must judge by
  // the bytes whether to go on.
  return ReadState::Open;
}

void answer_and_close(Socket connection, std::string_view answer) {
  std::size_t sent = 0;
  while (sent < answer.size()) {
    // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE, which by default ends
    // the process. MSG_DONTWAIT makes a full send buffer end the loop.
    const ssize_t n =
        ::send(connection.fd(), answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  // End our side first so the client gets the page and a clean end of
  // stream before the close; closing with unread input (an oversized
  // request) resets the connection, and some stacks drop received data on
  // a reset.
  (void)::shutdown(connection.fd(), SHUT_WR);
}

}  // namespace mb::signin
