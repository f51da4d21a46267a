// The compiled-in configuration, materialised once at start on a thread with
// a large stack (the permission table and asset index are built there).
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "assets/asset_table.hpp"
#include "bridge/message.hpp"
#include "bridge/permissions.hpp"
#include "core/result.hpp"
#include "core/window_config.hpp"

namespace mb::host {

struct Folders {
  std::filesystem::path data;   // the web view's profile: local storage, cookies, indexed storage
  std::filesystem::path cache;  // the engine's own caches
};

struct AppConfig {
  WindowConfig window;
  WebViewConfig web_view;
  Folders folders;
  std::span<const bridge::Grant> grants;
  const assets::AssetTable* assets;
  std::string page_world_script;    // with the window label baked in
  std::string bridge_world_script;
  std::string start_url;
};

// The per-user folders named after the identifier:
// $XDG_DATA_HOME/<id> (default ~/.local/share/<id>) and likewise for caches.
Result<Folders> user_folders();

// Builds the configuration from the compiled-in tables.
Result<AppConfig> build_config(const assets::AssetTable& assets);

// Runs `build` on a thread with an 8 MiB stack and waits for it. Fails with
// "unable to create thread with 8MiB stack" when the thread cannot start.
Result<AppConfig> build_on_large_stack(const std::function<Result<AppConfig>()>& build);

inline constexpr std::size_t kConfigStackBytes = 8u << 20;

}  // namespace mb::host
