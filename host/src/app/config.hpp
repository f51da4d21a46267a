// The compiled-in configuration, materialised once at start on a thread with
// a large stack (the permission table and asset index are built there).
#pragma once

#include <functional>
#include <span>
#include <string>

#include "assets/asset_table.hpp"
#include "bridge/permissions.hpp"
#include "core/result.hpp"
#include "core/user_folders.hpp"
#include "core/window_config.hpp"
#include "platform/shell.hpp"

namespace mb::app {

struct AppConfig {
  host::WindowConfig window;
  host::WebViewConfig web_view;
  host::Folders folders;
  std::span<const bridge::Grant> grants;
  const assets::AssetTable* assets;
  std::string page_world_script;    // with the window label baked in
  std::string bridge_world_script;
  std::string start_url;
  std::uint32_t background = 0x12161c;  // before the page paints (0xRRGGBB)

  // What the shell needs to create the window.
  platform::WindowSetup window_setup() const {
    return {window, web_view, folders, page_world_script, bridge_world_script, background};
  }
};

// Builds the configuration from the compiled-in tables.
host::Result<AppConfig> build_config(const assets::AssetTable& assets);

// Runs `build` on a thread with an 8 MiB stack and waits for it. Fails with
// "unable to create thread with 8MiB stack" when the thread cannot start.
host::Result<AppConfig> build_on_large_stack(const std::function<host::Result<AppConfig>()>& build);

inline constexpr std::size_t kConfigStackBytes = 8u << 20;

}  // namespace mb::app
