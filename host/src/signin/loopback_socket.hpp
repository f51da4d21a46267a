// The loopback listener the browser is redirected to, non-blocking reads
// and answers on its connections, and one wait over all of them. Each
// socket is owned by a Socket so every path closes it. The same code runs
// on POSIX sockets and on Winsock (loopback_socket_posix.cpp,
// loopback_socket_win32.cpp); no system type appears here.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace mb::signin {

// Owns one socket; closes it when destroyed. The handle is the system's own
// (a file descriptor, or a Winsock SOCKET) held as an opaque number.
class Socket {
 public:
  using Handle = std::uintptr_t;
  static constexpr Handle kNone = ~Handle{0};  // -1 and INVALID_SOCKET alike

  Socket() = default;
  explicit Socket(Handle handle) noexcept : handle_(handle) {}
  Socket(Socket&& other) noexcept : handle_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  Handle handle() const noexcept { return handle_; }
  bool valid() const noexcept { return handle_ != kNone; }
  Handle release() noexcept;

 private:
  Handle handle_ = kNone;
};

class LoopbackListener {
 public:
  // Binds 127.0.0.1 on a port the system picks (no other program may bind
  // it too), with non-blocking accept. The error is the system's text.
  static Result<LoopbackListener> open();

  std::uint16_t port() const noexcept { return port_; }
  // "http://127.0.0.1:<port>", no path, no trailing slash.
  std::string redirect_uri() const;

  // One waiting connection, switched to non-blocking, or nothing when none
  // is waiting or accept failed.
  std::optional<Socket> try_accept() const;

  const Socket& socket() const noexcept { return socket_; }

 private:
  LoopbackListener(Socket socket, std::uint16_t port) : socket_(std::move(socket)), port_(port) {}
  Socket socket_;
  std::uint16_t port_ = 0;
};

// One wait (poll or WSAPoll) for input on a set of sockets: a listener is
// ready when a connection waits, a connection when bytes or its end arrived.
class InputWait {
 public:
  // Index of the socket in this wait.
  std::size_t watch(const Socket& socket);
  void clear() { watched_.clear(); }
  // Waits up to `timeout`; false when the wait itself failed (the caller
  // tries again shortly). Which sockets are ready is then in ready().
  bool wait(std::chrono::milliseconds timeout);
  bool ready(std::size_t index) const { return index < ready_.size() && ready_[index]; }

 private:
  std::vector<Socket::Handle> watched_;
  std::vector<bool> ready_;
};

// What a read of the bytes that have arrived found.
enum class ReadState {
  Open,    // the peer may send more
  Closed,  // the peer ended its side, or the connection failed
};

// Appends what has arrived on a non-blocking connection to `buffer`, never
// growing it past `limit` bytes. Does not wait.
ReadState read_available(const Socket& connection, std::string& buffer, std::size_t limit);

// Writes the answer without waiting on a slow reader (what does not fit is
// dropped), then ends our side so the client reads a clean end of stream;
// the socket closes when `connection` goes away.
void answer_and_close(Socket connection, std::string_view answer);

}  // namespace mb::signin
