/*
 * Answers the shared test helpers with POSIX calls, plus Linux's /proc and glibc's
 * pthread_getattr_np. Redirecting the user folders changes only this process's environment, and
 * nothing here creates the directories.
 */
#include "support/platform.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace mb::test {

ProcessId current_process_id() { return ::getpid(); }

bool process_exists(ProcessId id) {
  // Signal 0 delivers nothing and only checks the id; a zombie still passes this check, so its
  // state is read from /proc next.
  if (::kill(static_cast<pid_t>(id), 0) != 0) return false;
  // A zombie is gone for every purpose but its parent's bookkeeping.
  std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
  std::string pid, name, state;
  if (!(stat >> pid >> name >> state)) return false;
  return state != "Z";
}

bool kill_hard(ProcessId id) { return ::kill(static_cast<pid_t>(id), SIGKILL) == 0; }

void set_env(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }
void unset_env(const std::string& name) { ::unsetenv(name.c_str()); }

std::size_t current_thread_stack_bytes() {
  // Stays 0 when the thread's attributes cannot be read, so 0 means unknown.
  std::size_t stack = 0;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  }
  return stack;
}

host::Folders redirect_user_folders(const std::filesystem::path& root) {
  set_env("XDG_DATA_HOME", (root / "data").string());
  set_env("XDG_CACHE_HOME", (root / "cache").string());
  return {root / "data" / "com.mossbright.app", root / "cache" / "com.mossbright.app"};
}

void restore_user_folders() {
  unset_env("XDG_DATA_HOME");
  unset_env("XDG_CACHE_HOME");
}

}  // namespace mb::test
