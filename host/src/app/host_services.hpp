// The commands' view of the running host: the shell, the blocking pool and
// the sign-in, tied together for the dispatcher.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "app/close_guard.hpp"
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
  host::Status set_close_guard(const bridge::Caller& caller, bool on) override;
  host::Status close_saved(const bridge::Caller& caller, std::uint64_t request, bool ok,
                           const std::string& error) override;

  // The guard of the main window's close; set once at start.
  void guard_closing(CloseGuard& guard) { close_guard_ = &guard; }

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

  CloseGuard* close_guard_ = nullptr;
  mutable std::mutex oauth_base_mutex_;
  std::optional<std::string> oauth_base_;
#ifdef MB_HAVE_SIGNIN
  signin::ManualSignIns manual_sign_ins_;
#endif
};

// The close guard's view of the shell: dialogs, the page's save event, a
// deadline on the main loop, and quitting.
class ShellCloseActions final : public CloseActions {
 public:
  ShellCloseActions(platform::Shell& shell, std::string window_label)
      : shell_(shell), label_(std::move(window_label)) {}
  void attach(CloseGuard& guard) { guard_ = &guard; }

  std::uint64_t current_page() const override { return shell_.current_page(); }
  void ask(const CloseQuestion& question, std::function<void(std::size_t)> done) override {
    shell_.ask(question, std::move(done));
  }
  void ask_page_to_save(std::uint64_t page, std::uint64_t request) override;
  void start_deadline(std::uint64_t request, std::chrono::milliseconds after) override;
  void quit() override { shell_.quit(); }

 private:
  platform::Shell& shell_;
  std::string label_;
  CloseGuard* guard_ = nullptr;
};

}  // namespace mb::app
