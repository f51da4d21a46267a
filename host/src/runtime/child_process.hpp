// A child process that does not outlive this one: its standard output
// discarded, its standard error on a pipe only this process reads.
//  Linux: fork + exec; the kernel sends it SIGTERM should this process die.
//  Windows: CreateProcessW with no console window, in a job object that
//  ends it when this process's handle to the job closes (also when it is
//  killed); it inherits only its three standard handles.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace mb::runtime {

// The system's number for a process (pid_t or a Windows process id).
using ProcessId = std::int64_t;

class ChildProcess {
 public:
  // Starts `executable` with `arguments` (UTF-8, after the program's name).
  static host::Result<ChildProcess> start(const std::filesystem::path& executable,
                                          const std::vector<std::string>& arguments);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();  // stop()

  ProcessId id() const;
  bool running() const;

  // Blocks until the child writes to its standard error, then copies up to
  // `size` bytes of it. 0 once the child has ended (its end of the pipe is
  // closed). One thread may read while another calls running() or stop().
  std::size_t read_error_output(char* buffer, std::size_t size);

  // Asks the child to end (Linux: SIGTERM; Windows: its standard input is
  // closed), and ends it hard if it has not within `grace`. Returns once it
  // has ended.
  void stop(std::chrono::milliseconds grace = std::chrono::seconds(2));

  struct Impl;

 private:
  explicit ChildProcess(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The folder of this process's executable.
std::optional<std::filesystem::path> executable_dir();

// The file name of the program `stem` here: "localcloud", or
// "localcloud.exe" on Windows.
std::string executable_name(std::string_view stem);

}  // namespace mb::runtime
