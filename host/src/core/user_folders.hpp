// The per-user folders named after the application identifier.
#pragma once

#include <filesystem>

#include "core/result.hpp"

namespace mb::host {

struct Folders {
  std::filesystem::path data;   // the web view's profile: local storage, cookies, indexed storage
  std::filesystem::path cache;  // the engine's own caches
};

// $XDG_DATA_HOME/<id> (default ~/.local/share/<id>) and likewise for caches,
// both created private to this user (see private_dir.hpp).
Result<Folders> user_folders();

}  // namespace mb::host
