#include "shared/path_text.hpp"

namespace mb {

// The native form is already the bytes of the name.
std::filesystem::path path_from_utf8(std::string_view utf8) { return std::filesystem::path(std::string(utf8)); }

std::string utf8_from_path(const std::filesystem::path& path) { return path.native(); }

}  // namespace mb
