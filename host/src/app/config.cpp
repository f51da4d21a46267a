#include "app/config.hpp"

#include <pthread.h>

#include <optional>

#include "bridge/page_scripts.hpp"
#include "core/identity.hpp"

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
  struct Job {
    const std::function<Result<AppConfig>()>* build;
    std::optional<Result<AppConfig>> result;
  } job{&build, std::nullopt};

  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return Error{"unable to create thread with 8MiB stack"};
  const bool sized = pthread_attr_setstacksize(&attr, kConfigStackBytes) == 0;
  pthread_t thread{};
  const int created = sized ? pthread_create(
                                  &thread, &attr,
                                  [](void* p) -> void* {
                                    auto* j = static_cast<Job*>(p);
                                    try {
                                      j->result.emplace((*j->build)());
                                    } catch (const std::exception& e) {
                                      j->result.emplace(Error{e.what()});
                                    } catch (...) {
                                      j->result.emplace(Error{"unknown failure"});
                                    }
                                    return nullptr;
                                  },
                                  &job)
                            : -1;
  pthread_attr_destroy(&attr);
  if (created != 0) return Error{"unable to create thread with 8MiB stack"};
  pthread_join(thread, nullptr);
  if (!job.result) return Error{"the configuration thread ended without a result"};
  return std::move(*job.result);
}

}  // namespace mb::app
