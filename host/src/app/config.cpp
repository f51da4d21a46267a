/*
 * Assembles the start-up configuration from compiled-in tables and the user's folders, and offers
 * a wrapper that runs such a build on a thread with a bigger stack. Failures of either step come
 * back as error text rather than exceptions.
 */
#include "app/config.hpp"

#include <optional>

#include "bridge/page_scripts.hpp"
#include "core/identity.hpp"
#include "runtime/large_stack.hpp"

namespace mb::app {

using host::Error;
using host::Result;

Result<AppConfig> build_config(const assets::AssetTable& assets) {
  if (auto valid = assets.validate(); !valid) return Error{"the asset table is damaged: " + valid.error()};
  if (!assets.find(host::kMainWindow.initial_page)) {
    return Error{"the asset table has no " + std::string(host::kMainWindow.initial_page)};
  }
  auto folders = host::user_folders();
  if (!folders) return Error{folders.error()};
  return AppConfig{
      .window = host::kMainWindow,
      .web_view = host::kMainWebView,
      .folders = std::move(folders).value(),
      .grants = bridge::default_grants(),
      .assets = &assets,
      .page_world_script = bridge::page_world_script(host::kMainWindow.label),
      .bridge_world_script = bridge::bridge_world_script(),
      .start_url = std::string(host::kStartUrl),
  };
}

Result<AppConfig> build_on_large_stack(const std::function<Result<AppConfig>()>& build) {
  // Filled in by the other thread through the reference capture; it stays empty if build never
  // delivers a result, which is checked below.
  std::optional<Result<AppConfig>> result;
  try {
    const bool ran = runtime::run_with_stack(kConfigStackBytes, [&] { result.emplace(build()); });
    if (!ran) return Error{"unable to create thread with 8MiB stack"};
  } catch (const std::exception& e) {
    return Error{e.what()};
  } catch (...) {
    return Error{"unknown failure"};
  }
  if (!result) return Error{"the configuration thread ended without a result"};
  return std::move(*result);
}

}  // namespace mb::app
