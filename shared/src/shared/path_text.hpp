// Paths as UTF-8 text and back, the same on every platform. A
// std::filesystem::path made from a std::string (or read back with
// string()) uses the legacy code page on Windows, which cannot hold most
// names and throws on some; text crossing into or out of a path goes
// through these instead.
//
// Neither throws. On Linux a path is bytes, and both keep them as they are,
// valid UTF-8 or not (a file name there need not be). On Windows a path is
// UTF-16: text that is not valid UTF-8, and a name that is not valid UTF-16
// (a lone surrogate), come through with U+FFFD for what cannot be converted.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mb {

std::filesystem::path path_from_utf8(std::string_view utf8);

std::string utf8_from_path(const std::filesystem::path& path);

}  // namespace mb
