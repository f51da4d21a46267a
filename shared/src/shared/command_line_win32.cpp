/*
 * Splits the process's wide command line and converts each argument to UTF-8, using argc and argv
 * only when the split fails.
 */
#include "shared/command_line.hpp"

#include <windows.h>
#include <shellapi.h>

#include <memory>

namespace mb {

namespace {

std::string utf8_of(const wchar_t* text) {
  // Length -1 makes the size include the terminating NUL, so 1 means empty text and 0 a failure;
  // both give an empty string.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();  // the terminating NUL
  return out;
}

// CommandLineToArgvW returns one block for all arguments, which has to be released with LocalFree.
struct LocalFreeDeleter {
  void operator()(wchar_t** p) const { LocalFree(p); }
};

}  // namespace

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  int count = 0;
  std::unique_ptr<wchar_t*, LocalFreeDeleter> wide(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!wide) return std::vector<std::string>(argv, argv + (argc > 0 ? argc : 0));
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out.push_back(utf8_of(wide.get()[i]));
  return out;
}

}  // namespace mb
