// The Shell on Win32 and WebView2: one main window with the web view
// filling it, the run loop on this thread, tasks posted onto it from any
// thread, and notifications in the notification area.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/shell.hpp"
#include "platform/test_driver.hpp"
#include "platform/win32/main_window.hpp"
#include "platform/win32/tray_notifier.hpp"
#include "platform/win32/webview2_runtime.hpp"
#include "platform/win32/webview_host.hpp"

namespace mb::platform::win32 {

class Win32Shell : public Shell {
 public:
  // `create` makes the web view's environment: the installed runtime's, or
  // a test double's.
  explicit Win32Shell(CreateEnvironment create);
  ~Win32Shell() override;

  void serve_scheme(SchemeHandler handler) override { scheme_handler_ = std::move(handler); }
  void on_page_message(MessageHandler handler) override { message_handler_ = std::move(handler); }
  void on_foreign_navigation(ForeignNavigationHandler handler) override { foreign_handler_ = std::move(handler); }
  void on_close_request(CloseRequestHandler handler) override { close_handler_ = std::move(handler); }
  host::Status create_window(const WindowSetup& setup) override;
  void set_host_info_script(const std::string& script) override;
  void load(const std::string& url) override;
  void answer_page(std::string_view window_label, std::uint64_t page, std::string script) override;
  bool has_window(std::string_view label) const override;
  host::Status set_always_on_top(std::string_view label, bool value) override;
  host::Result<bool> is_always_on_top(std::string_view label) const override;
  void restore_and_focus(std::string_view label) override;
  void show_notification(const std::string& title, const std::string& body,
                         std::function<void(host::Status)> done) override;
  void ask(const Question& question, std::function<void(std::size_t)> done) override;
  void quit() override;
  std::uint64_t current_page() const override { return web_view_ ? web_view_->page() : 0; }
  host::Status open_url(const std::string& url) override;
  void post(std::function<void()> task) override;
  host::Status run() override;

  // For tests and the test-hook build.
  MainWindow* window() const { return window_.get(); }
  WebViewHost* web_view() const { return web_view_.get(); }
  TrayNotifier& notifier() { return notifier_; }
  // Runs the posted tasks now (what the loop does when it wakes).
  void run_posted_tasks();
  // The question a dialog shows now, and pressing one of its buttons (for
  // tests and the test-hook build).
  std::optional<Question> shown_question() const;
  bool answer_question(std::size_t index);
  // The web view could not be started: the text shown, or empty.
  const std::string& failure() const { return failure_; }

 private:
  static LRESULT CALLBACK task_procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l);

  CreateEnvironment create_environment_;
  SchemeHandler scheme_handler_;
  MessageHandler message_handler_;
  ForeignNavigationHandler foreign_handler_;
  CloseRequestHandler close_handler_;
  struct Asked {
    Question question;
    HWND dialog = nullptr;  // while the dialog is up
  };
  std::optional<Asked> asked_;
  std::string label_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<WebViewHost> web_view_;
  TrayNotifier notifier_;
  std::string failure_;

  HWND task_window_ = nullptr;
  std::mutex tasks_mutex_;
  std::deque<std::function<void()>> tasks_;
  bool wake_posted_ = false;
  bool running_ = false;
};

}  // namespace mb::platform::win32
