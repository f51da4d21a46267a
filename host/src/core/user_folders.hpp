// The per-user folders of the application.
#pragma once

#include <filesystem>

#include "core/result.hpp"

namespace mb::host {

struct Folders {
  std::filesystem::path data;   // the web view's profile: local storage, cookies, indexed storage
  std::filesystem::path cache;  // the engine's own caches
};

// Both created private to this user (see private_dir.hpp).
//  Linux: $XDG_DATA_HOME/<identifier> (default ~/.local/share/<identifier>)
//         and likewise under $XDG_CACHE_HOME (default ~/.cache).
//  Windows: %LOCALAPPDATA%\<product name>\data and …\cache, the product's
//           folder itself private too.
Result<Folders> user_folders();

}  // namespace mb::host
