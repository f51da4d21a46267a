// The loopback listener the browser is redirected to, and non-blocking reads
// and answers on its connections. POSIX sockets, each fd owned by a Socket
// so every path closes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace mb::signin {

// Owns one file descriptor; closes it when destroyed.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) noexcept : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  int fd() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  int release() noexcept;

 private:
  int fd_ = -1;
};

class LoopbackListener {
 public:
  // Binds 127.0.0.1 on a port the system picks, with non-blocking accept.
  // The error is the system's text.
  static Result<LoopbackListener> open();

  std::uint16_t port() const noexcept { return port_; }
  // "http://127.0.0.1:<port>", no path, no trailing slash.
  std::string redirect_uri() const;

  // One waiting connection, switched to non-blocking, or nothing when none
  // is waiting or accept failed.
  std::optional<Socket> try_accept() const;

  // For poll(): readable when a connection is waiting.
  int fd() const noexcept { return socket_.fd(); }

 private:
  LoopbackListener(Socket socket, std::uint16_t port) : socket_(std::move(socket)), port_(port) {}
  Socket socket_;
  std::uint16_t port_ = 0;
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
