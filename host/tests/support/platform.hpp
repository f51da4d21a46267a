// What the host's tests need from the system, the same on every platform:
// processes by id, the environment, the stack of the running thread, and
// where the per-user folders land when their base is pointed elsewhere.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "core/user_folders.hpp"
#include "runtime/child_process.hpp"

namespace mb::test {

using runtime::ProcessId;

ProcessId current_process_id();
// Whether the process still runs (a process that has ended but was not yet
// reaped counts as ended).
bool process_exists(ProcessId id);
// Ends a process at once, without a chance to clean up: SIGKILL, or
// TerminateProcess.
bool kill_hard(ProcessId id);

void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

// The size of the running thread's stack.
std::size_t current_thread_stack_bytes();

// Points the per-user base folders at `root` (XDG_DATA_HOME and
// XDG_CACHE_HOME, or LOCALAPPDATA) and returns where host::user_folders()
// must then put the application's folders.
host::Folders redirect_user_folders(const std::filesystem::path& root);

// Undoes redirect_user_folders.
void restore_user_folders();

}  // namespace mb::test
