// Which cloud the window talks to. A UI built for a class server
// (VITE_LOCALCLOUD_URL) carries that server's origin in its build settings
// file; the host then starts no cloud of its own, tells the page that origin
// and signs students in through the same server, so their ID tokens are
// signed by the server that checks them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "assets/asset_table.hpp"
#include "core/result.hpp"

namespace mb::cloud {

// The UI build's settings file, as the asset table names it.
inline constexpr std::string_view kHostSettingsAsset = "/host-settings.json";

// Reads {"classServerUrl": "<origin>"}: the origin, or nullopt when it is
// empty. Anything else (not JSON, a wrong type, a URL with a path, user
// name, query or a scheme other than http/https) is an error that names it.
host::Result<std::optional<std::string>> class_server_from_settings(std::string_view json);

// The class server of the compiled-in UI; nullopt when the UI has none or
// no settings file at all.
host::Result<std::optional<std::string>> class_server_of(const assets::AssetTable& table);

}  // namespace mb::cloud
