/*
 * Answers the shared test helpers with Win32 calls, converting UTF-8 names and values to wide
 * text. Redirecting and restoring the user folders share one saved copy of LOCALAPPDATA.
 */
#include "support/platform.hpp"

#include <windows.h>

#include <optional>

#include "core/text_win32.hpp"
#include "core/unique_handle_win32.hpp"

namespace mb::test {
namespace {

// Without a value, no redirection is in force; an empty string means there was no usable earlier
// value.
std::optional<std::wstring> saved_local_app_data;

}  // namespace

ProcessId current_process_id() { return GetCurrentProcessId(); }

bool process_exists(ProcessId id) {
  const host::UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id)));
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;  // someone else's, but there
  // A process handle becomes signalled when the process ends, so a zero wait that times out means
  // it still runs.
  return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

bool kill_hard(ProcessId id) {
  const host::UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id)));
  return process && TerminateProcess(process.get(), 9);
}

void set_env(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(host::wide_text(name).c_str(), host::wide_text(value).c_str());
}
void unset_env(const std::string& name) { SetEnvironmentVariableW(host::wide_text(name).c_str(), nullptr); }

std::size_t current_thread_stack_bytes() {
  ULONG_PTR low = 0, high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  return static_cast<std::size_t>(high - low);
}

host::Folders redirect_user_folders(const std::filesystem::path& root) {
  // Only the first redirection saves, so a second one cannot overwrite the original with the first
  // test folder.
  if (!saved_local_app_data) {
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, 32768);
    saved_local_app_data = std::wstring(buffer, n < 32768 ? n : 0);
  }
  SetEnvironmentVariableW(L"LOCALAPPDATA", root.wstring().c_str());
  return {root / "Mossbright" / "data", root / "Mossbright" / "cache"};
}

void restore_user_folders() {
  if (!saved_local_app_data) return;
  // A null value deletes the variable instead of leaving it empty.
  SetEnvironmentVariableW(L"LOCALAPPDATA", saved_local_app_data->empty() ? nullptr : saved_local_app_data->c_str());
  saved_local_app_data.reset();
}

}  // namespace mb::test
