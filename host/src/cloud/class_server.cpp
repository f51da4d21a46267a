/*
 * Finds the class server origin in the settings file packed with the UI. class_server_of fetches
 * and unpacks the asset, and class_server_from_settings checks its text. Callers must tell three
 * results apart: an origin, no class server, and an error.
 */
#include "cloud/class_server.hpp"

#include <nlohmann/json.hpp>

#include "core/origin.hpp"

namespace mb::cloud {

host::Result<std::optional<std::string>> class_server_from_settings(std::string_view json) {
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // ends in the same error.
  const auto settings = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!settings.is_object()) return host::Error{"The UI's host settings are not a JSON object."};
  const auto field = settings.find("classServerUrl");
  if (field == settings.end()) return std::optional<std::string>{};
  if (!field->is_string()) return host::Error{"The UI's class server address is not text."};
  std::string url = field->get<std::string>();
  if (url.empty()) return std::optional<std::string>{};
  // Drops one slash only; a second one is left and refused below.
  if (url.ends_with('/')) url.pop_back();
  // Only a bare origin: the page and the sign-in add their own paths to it.
  const std::size_t authority = url.find("://");
  const std::string origin = host::origin_of(url);
  // The search starts behind "://": for https that is found at 5, so it begins at 8 and skips the
  // scheme's own slashes.
  const bool bare = authority != std::string::npos && url.find_first_of("/?#\\@", authority + 3) == std::string::npos;
  if (!bare || !(origin.starts_with("https://") || origin.starts_with("http://"))) {
    return host::Error{"The UI's class server address is not an http(s) origin: " + url};
  }
  return std::optional<std::string>{origin};
}

host::Result<std::optional<std::string>> class_server_of(const assets::AssetTable& table) {
  const auto ref = table.find(kHostSettingsAsset);
  if (!ref) return std::optional<std::string>{};
  auto text = table.decompress(*ref);
  if (!text) return host::Error{"The UI's host settings cannot be read: " + text.error()};
  return class_server_from_settings(text.value());
}

}  // namespace mb::cloud
