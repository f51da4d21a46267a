/*
 * Runs a child process and turns its error output into a queue of lines. A reader thread fills the
 * queue under the mutex, and the waiting methods drain it, woken by each line and by the end of
 * output.
 */
#include "support/program.hpp"

#include <stdexcept>

namespace mb::test {
namespace {

runtime::ChildProcess start(const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
  auto child = runtime::ChildProcess::start(executable, arguments);
  if (!child) throw std::runtime_error(child.error());
  return std::move(child).value();
}

}  // namespace

Program::Program(const std::filesystem::path& executable, const std::vector<std::string>& arguments)
    : child_(start(executable, arguments)) {
  reader_ = std::thread([this] {
    std::string pending;
    char chunk[1024];
    for (std::size_t n; (n = child_.read_error_output(chunk, sizeof chunk)) > 0;) {
      pending.append(chunk, n);
      // A chunk may end inside a line: "ab\ncd" queues "ab" and keeps "cd" for the next read.
      for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, eol);
        if (line.ends_with('\r')) line.pop_back();
        pending.erase(0, eol + 1);
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        arrived_.notify_all();
      }
    }
    std::lock_guard lock(mutex_);
    // Output that ends without a newline still counts as a last line.
    if (!pending.empty()) lines_.push_back(pending);
    ended_ = true;
    arrived_.notify_all();
  });
}

Program::~Program() {
  // Stopping comes first: the reader leaves its loop only when the output ends, so joining earlier
  // could wait forever on a running child.
  child_.stop(std::chrono::milliseconds(500));
  if (reader_.joinable()) reader_.join();
}

std::optional<std::string> Program::next_line(std::chrono::milliseconds within) {
  std::unique_lock lock(mutex_);
  arrived_.wait_for(lock, within, [this] { return !lines_.empty() || ended_; });
  // Lines queued before the end are still handed out after it.
  if (lines_.empty()) return std::nullopt;
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

std::vector<std::string> Program::lines_until_end(std::chrono::milliseconds within) {
  std::unique_lock lock(mutex_);
  arrived_.wait_for(lock, within, [this] { return ended_; });
  std::vector<std::string> out(lines_.begin(), lines_.end());
  lines_.clear();
  return out;
}

}  // namespace mb::test
