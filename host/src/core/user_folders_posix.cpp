/*
 * Works out both folders from the environment, then has ensure_private_dir create and protect them
 * in turn, stopping at the first failure.
 */
#include "core/user_folders.hpp"

#include <cstdlib>
#include <string>

#include "core/identity.hpp"
#include "core/private_dir.hpp"

namespace mb::host {
namespace {

std::filesystem::path xdg_base(const char* variable, const char* fallback_under_home) {
  // An unset, empty or relative value is ignored in favour of the fallback under HOME.
  if (const char* v = std::getenv(variable); v != nullptr && v[0] == '/') return v;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr && home[0] == '/' ? home : "/tmp") / fallback_under_home;
}

}  // namespace

Result<Folders> user_folders() {
  const std::string id(kIdentifier);
  Folders f{xdg_base("XDG_DATA_HOME", ".local/share") / id, xdg_base("XDG_CACHE_HOME", ".cache") / id};
  for (const auto& dir : {f.data, f.cache}) {
    // The message is wrapped anew because Status and Result<Folders> are different types.
    if (auto made = ensure_private_dir(dir); !made) return Error{made.error()};
  }
  return f;
}

}  // namespace mb::host
