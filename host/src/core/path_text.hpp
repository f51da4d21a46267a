// Paths as UTF-8 text and back. On Windows path::string() would use the
// legacy code page (and fail on names it cannot hold); these are the same
// on every platform.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mb::host {

inline std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

inline std::filesystem::path path_from_text(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace mb::host
