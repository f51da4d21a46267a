#include "access_check.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace lc::test {

std::optional<bool> owner_only(const std::filesystem::path& path, std::string& why) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    why = "cannot stat " + path.string();
    return std::nullopt;
  }
  return (st.st_mode & 077) == 0 && st.st_uid == ::geteuid();
}

}  // namespace lc::test
