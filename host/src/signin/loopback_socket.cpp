#include "loopback_socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace mb::signin {
namespace {

std::string system_error_text(int error) { return std::system_category().message(error); }

timeval to_timeval(std::chrono::milliseconds duration) {
  if (duration.count() <= 0) duration = std::chrono::milliseconds(1);  // 0 would mean "no time-out"
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(duration.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((duration.count() % 1000) * 1000);
  return tv;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    Socket old(fd_);
    fd_ = other.release();
  }
  return *this;
}

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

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

  const int flags = ::fcntl(socket.fd(), F_GETFL);
  if (flags < 0 || ::fcntl(socket.fd(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return Error{system_error_text(errno)};
  }

  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    return Error{system_error_text(errno)};
  }
  return LoopbackListener(std::move(socket), ntohs(bound.sin_port));
}

std::string LoopbackListener::redirect_uri() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::optional<Socket> LoopbackListener::try_accept() const {
  Socket connection(::accept4(socket_.fd(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!connection.valid()) return std::nullopt;
  return connection;
}

std::string read_request(const Socket& connection, std::chrono::milliseconds timeout, std::size_t limit) {
  // Both settings are best effort: a failure leaves the socket as it was.
  if (const int flags = ::fcntl(connection.fd(), F_GETFL); flags >= 0) {
    (void)::fcntl(connection.fd(), F_SETFL, flags & ~O_NONBLOCK);
  }
  const timeval tv = to_timeval(timeout);
  (void)::setsockopt(connection.fd(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  (void)::setsockopt(connection.fd(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

  std::string buffer(limit, '\0');
  ssize_t received = 0;
  do {
    received = ::recv(connection.fd(), buffer.data(), buffer.size(), 0);
  } while (received < 0 && errno == EINTR);
  buffer.resize(received > 0 ? static_cast<std::size_t>(received) : 0);
  return buffer;
}

void answer_and_close(Socket connection, std::string_view answer) {
  std::size_t sent = 0;
  while (sent < answer.size()) {
    const ssize_t n = ::send(connection.fd(), answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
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
