// A test program run as a child process (runtime::ChildProcess), with what
// it writes to its standard error read line by line on a thread of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/child_process.hpp"

namespace mb::test {

class Program {
 public:
  // Throws std::runtime_error when it cannot start.
  Program(const std::filesystem::path& executable, const std::vector<std::string>& arguments);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The next line it writes, waiting up to `within`; nullopt when it ended
  // without another line, or the time passed.
  std::optional<std::string> next_line(std::chrono::milliseconds within = std::chrono::seconds(30));
  // Every line it wrote until it ended (or `within` passed).
  std::vector<std::string> lines_until_end(std::chrono::milliseconds within = std::chrono::seconds(30));

  runtime::ProcessId id() const { return child_.id(); }
  bool running() const { return child_.running(); }
  // Asks it to end, then ends it hard after `grace`.
  void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(500)) { child_.stop(grace); }

 private:
  runtime::ChildProcess child_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::string> lines_;
  bool ended_ = false;
  std::thread reader_;
};

}  // namespace mb::test
