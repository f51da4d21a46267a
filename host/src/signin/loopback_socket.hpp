// The loopback listener the browser is redirected to, and the one-shot
// exchange with each browser connection. POSIX sockets, each fd owned by a
// Socket so every path closes it.
#pragma once

#include <chrono>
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

  // One waiting connection, or nothing when none is waiting or accept failed.
  std::optional<Socket> try_accept() const;

 private:
  LoopbackListener(Socket socket, std::uint16_t port) : socket_(std::move(socket)), port_(port) {}
  Socket socket_;
  std::uint16_t port_ = 0;
};

// Switches the connection to blocking reads that give up after `timeout`,
// then reads once, at most `limit` bytes. A read error or time-out counts
// as no bytes.
std::string read_request(const Socket& connection, std::chrono::milliseconds timeout, std::size_t limit);

// Writes the whole answer (errors ignored), then closes the connection in a
// way that lets the client read the answer before the socket goes away.
void answer_and_close(Socket connection, std::string_view answer);

}  // namespace mb::signin
