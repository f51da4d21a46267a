/*
 * Does the loopback listening, waiting, reading and answering with Winsock. open() makes sure
 * Winsock has started before it creates a socket, then hands over a listener whose port goes into
 * redirect_uri(). InputWait blocks until a watched socket is ready; after it, try_accept,
 * read_available and answer_and_close run on non-blocking sockets and do not wait. Socket objects
 * own their handles and close them, while InputWait only copies the handle values.
 */
#include "loopback_socket.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <utility>

#include "core/text_win32.hpp"

namespace mb::signin {
namespace {

SOCKET socket_of(const Socket& socket) { return static_cast<SOCKET>(socket.handle()); }

std::string socket_error_text() { return host::error_text(static_cast<DWORD>(WSAGetLastError())); }

// Winsock for as long as the process runs: started on first use, from any
// thread, and cleaned up at exit.
class WinsockSession {
 public:
  WinsockSession() {
    WSADATA data{};
    started_ = WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~WinsockSession() {
    if (started_ == 0) WSACleanup();
  }
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;
  // 0, or why it did not start.
  int status() const { return started_; }

 private:
  int started_ = -1;
};

// The function-local static is built once even when several threads arrive together, and later
// callers get the same status. A failed start is therefore remembered, not tried again.
int winsock_status() {
  static const WinsockSession session;
  return session.status();
}

bool set_non_blocking(SOCKET s) {
  u_long on = 1;
  return ioctlsocket(s, FIONBIO, &on) == 0;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    // Takes the old handle so that it is closed on leaving the block, once handle_ has been
    // replaced.
    Socket old(handle_);
    handle_ = other.release();
  }
  return *this;
}

Socket::~Socket() {
  if (valid()) closesocket(socket_of(*this));
}

// The source is left at kNone, so its destructor closes nothing.
Socket::Handle Socket::release() noexcept { return std::exchange(handle_, kNone); }

Result<LoopbackListener> LoopbackListener::open() {
  // WSAStartup returns its error code directly; WSAGetLastError cannot be relied on until a start
  // has succeeded, so the text comes from the status.
  if (const int status = winsock_status(); status != 0) {
    return Error{"Winsock did not start: " + host::error_text(static_cast<DWORD>(status))};
  }
  // Not inherited by child processes (the local cloud among them).
  const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return Error{socket_error_text()};
  // From here each early return closes the handle, and the error text is read first, before
  // closesocket can change the last error.
  Socket socket(static_cast<Socket::Handle>(s));

  // Without it, another program could bind the same port with SO_REUSEADDR
  // and take the redirect.
  const BOOL exclusive = TRUE;
  // Takes effect only when set before bind.
  if (setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive) != 0) {
    return Error{socket_error_text()};
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  // The steps run in order and stop at the first failure, so the last error belongs to the step
  // that failed. Port 0 asks the system for a free port.
  if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(s, SOMAXCONN) != 0 ||
      !set_non_blocking(s)) {
    return Error{socket_error_text()};
  }
  sockaddr_in bound{};
  int length = sizeof bound;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return Error{socket_error_text()};
  return LoopbackListener(std::move(socket), ntohs(bound.sin_port));
}

std::string LoopbackListener::redirect_uri() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::optional<Socket> LoopbackListener::try_accept() const {
  const SOCKET s = accept(socket_of(socket_), nullptr, nullptr);
  // No pending connection and a failed accept look the same to the caller: no socket this time,
  // and the listener stays open.
  if (s == INVALID_SOCKET) return std::nullopt;
  // Owned before the next steps, so a connection that cannot be made non-blocking is closed on
  // return. Left blocking, it could stall read_available on a client that sends nothing.
  Socket connection(static_cast<Socket::Handle>(s));
  // accept has no flag against inheritance, so it is switched off afterwards.
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  if (!set_non_blocking(s)) return std::nullopt;
  return connection;
}

std::size_t InputWait::watch(const Socket& socket) {
  // The index returned below matches this entry's place in ready_, which holds as long as entries
  // are only appended. The socket itself must outlive the wait.
  watched_.push_back(socket.handle());
  return watched_.size() - 1;
}

bool InputWait::wait(std::chrono::milliseconds timeout) {
  std::vector<WSAPOLLFD> fds;
  fds.reserve(watched_.size());
  for (const Socket::Handle h : watched_) fds.push_back(WSAPOLLFD{static_cast<SOCKET>(h), POLLRDNORM, 0});
  ready_.assign(watched_.size(), false);
  // Keeps the timeout between 0 and 60,000 ms, since a negative value would wait without end.
  const int r = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), static_cast<INT>(std::clamp<long long>(timeout.count(), 0, 60'000)));
  // ready_ was already reset, so after a failure nothing from an earlier wait still looks ready.
  if (r == SOCKET_ERROR) return false;
  // Tests for any event, not just readable data: a closed or failed connection must also wake its
  // reader.
  for (std::size_t i = 0; i < fds.size(); ++i) ready_[i] = fds[i].revents != 0;
  return true;
}

ReadState read_available(const Socket& connection, std::string& buffer, std::size_t limit) {
  char chunk[1024];
  while (buffer.size() < limit) {
    // At most 1024 and never more than the space left under the limit, so the cast to int loses
    // nothing.
    const int room = static_cast<int>(std::min(sizeof chunk, limit - buffer.size()));
    const int received = recv(socket_of(connection), chunk, room, 0);
    if (received > 0) {
      buffer.append(chunk, static_cast<std::size_t>(received));
      continue;
    }
    // Nothing more for now: the bytes so far stay in the buffer and the caller tries again after
    // the next wait. A result of 0 is the client's end of stream and falls through to Closed.
    if (received == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return ReadState::Open;
    return ReadState::Closed;  // end of stream or a failed connection
  }
  return ReadState::Open;
}

// Taking the socket by value means it is closed when this function returns, however much was sent.
void answer_and_close(Socket connection, std::string_view answer) {
  std::size_t sent = 0;
  while (sent < answer.size()) {
    const int n = send(socket_of(connection), answer.data() + sent, static_cast<int>(answer.size() - sent), 0);
    if (n <= 0) break;  // would block, or failed: the rest is dropped
    sent += static_cast<std::size_t>(n);
  }
  // End our side first so the client gets the page and a clean end of
  // stream before the close (see loopback_socket_posix.cpp).
  (void)shutdown(socket_of(connection), SD_SEND);
}

}  // namespace mb::signin
