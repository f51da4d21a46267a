// The end of standard input as a request to stop (--stop-on-stdin-eof).
// A parent that starts the server with its input on a pipe asks it to stop
// by closing that pipe: on Windows a child without a console gets no
// SIGTERM, and the end of a pipe also comes when the parent dies.
//
// Only a pipe counts: input from a terminal, /dev/null (NUL) or a file never
// stops the server, so a person at a terminal or a service started with its
// input on /dev/null is not stopped at once.
#pragma once

#include "common/result.hpp"

#include <functional>
#include <memory>
#include <string>

namespace lc::app {

// Whether this process's standard input is a pipe.
bool stdin_is_pipe();

class StdinWatch {
 public:
  // Called once, on the watch's own thread, with why the watch ended
  // ("its standard input ended", or the read error).
  using OnEnd = std::function<void(const std::string& why)>;

  // Starts a thread that reads standard input (what it reads is dropped)
  // until it ends. Fails with a message when the thread cannot start.
  static Result<std::unique_ptr<StdinWatch>> start(OnEnd on_end);

  // Stops the thread if it still reads; `on_end` is not called after this
  // returns (should it be running, this waits for it).
  ~StdinWatch();
  StdinWatch(const StdinWatch&) = delete;
  StdinWatch& operator=(const StdinWatch&) = delete;

  struct Impl;

 private:
  explicit StdinWatch(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace lc::app
