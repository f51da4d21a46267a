// The commands' view of the running host: the shell, the blocking pool and
// the sign-in, tied together for the dispatcher.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "bridge/dispatcher.hpp"
#include "platform/shell.hpp"
#include "runtime/worker_pool.hpp"
#ifdef MB_HAVE_SIGNIN
#include "signin/manual_sign_ins.hpp"
#endif

namespace mb::app {

class ShellServices final : public bridge::HostServices {
 public:
  // `oauth_base`, when set, is a Google-style OAuth server (the local cloud)
  // used instead of Google's endpoints.
  ShellServices(platform::Shell& shell, runtime::WorkerPool& pool, std::optional<std::string> oauth_base)
      : shell_(shell), pool_(pool), oauth_base_(std::move(oauth_base)) {}

  bool has_window(std::string_view label) const override { return shell_.has_window(label); }
  host::Status set_always_on_top(std::string_view label, bool value) override {
    return shell_.set_always_on_top(label, value);
  }
  host::Result<bool> is_always_on_top(std::string_view label) const override {
    return shell_.is_always_on_top(label);
  }
  void show_notification(const std::string& title, const std::string& body,
                         std::function<void(host::Status)> done) override {
    shell_.show_notification(title, body, std::move(done));
  }
  void run_blocking(std::function<bridge::Answer()> work, std::function<void(bridge::Answer)> then) override;
  bridge::Answer google_login(const std::string& client_id, const std::string& client_secret) override;
  bridge::Answer sign_in_manual_address() override;

  // Called once the local cloud is known, and again should it move to
  // another address; sign-ins already under way keep the old one.
  void set_oauth_base(std::optional<std::string> base) {
    std::lock_guard lock(oauth_base_mutex_);
    oauth_base_ = std::move(base);
  }

 private:
  platform::Shell& shell_;
  runtime::WorkerPool& pool_;
  std::optional<std::string> oauth_base() const {
    std::lock_guard lock(oauth_base_mutex_);
    return oauth_base_;
  }

  mutable std::mutex oauth_base_mutex_;
  std::optional<std::string> oauth_base_;
#ifdef MB_HAVE_SIGNIN
  signin::ManualSignIns manual_sign_ins_;
#endif
};

}  // namespace mb::app
