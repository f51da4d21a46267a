// A test double of the WebView2 runtime: an environment, controller, web
// view and event arguments implementing the SDK's interfaces, so that the
// host's backend can be driven here as the runtime would drive it (scheme
// requests, navigations, new windows, messages, permissions, script ids
// arriving late). It renders nothing and runs no script; what the backend
// asks of it is recorded for the tests to read.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/com_handler.hpp"
#include "platform/win32/webview2_runtime.hpp"
#include "webview2_stubs.hpp"

namespace mb::test::webview2 {

using platform::win32::ComPtr;

struct Served {
  int status = 0;
  std::string reason;
  std::string headers;
  std::string body;
};

struct InjectedScript {
  std::string id;
  std::string text;
  bool removed = false;
};

class FakeBrowser : public std::enable_shared_from_this<FakeBrowser> {
 public:
  // Completions and engine events are queued here, as the runtime delivers
  // them later on the window's thread, and run by settle() (or by
  // `schedule` when set, e.g. onto a shell's loop).
  std::function<void(std::function<void()>)> schedule;
  void settle();

  // What the backend set up.
  ComPtr<ICoreWebView2EnvironmentOptions> options;
  std::wstring user_data_folder;
  HWND parent = nullptr;
  std::vector<std::string> filters;
  std::vector<InjectedScript> scripts;
  std::vector<std::string> navigations;  // asked for with Navigate
  std::vector<std::string> executed;     // ExecuteScript
  struct Settings {
    BOOL script = TRUE, web_message = TRUE, dialogs = TRUE, status_bar = TRUE, dev_tools = TRUE,
         context_menus = TRUE, host_objects = TRUE, zoom = TRUE, error_page = TRUE;
  } settings;
  RECT bounds{};
  BOOL visible = FALSE;
  int focus_moves = 0;  // MoveFocus calls
  bool closed = false;
  std::string source = "about:blank";
  std::string title;

  // Failures to play.
  HRESULT environment_result = S_OK;
  bool hold_script_ids = false;
  void release_script_ids();

  // The engine's side of things; each returns what the backend answered.
  Served request(const std::string& uri);
  bool navigation_cancelled(const std::string& uri);
  bool new_window_handled(const std::string& uri);
  void message(const std::string& source_uri, std::optional<std::string> text);
  COREWEBVIEW2_PERMISSION_STATE permission(COREWEBVIEW2_PERMISSION_KIND kind, const std::string& uri);
  // A page of `uri` is committed and finishes loading (as after a navigation
  // the backend let through).
  void commit(const std::string& uri, const std::string& page_title = {});
  // Navigate as the engine would: ask, then commit unless cancelled.
  void navigate_as_engine(const std::string& uri);
  // Called after each page has finished loading.
  std::function<void()> on_loaded;

  platform::win32::CreateEnvironment factory();

  // Handlers the backend registered.
  ComPtr<ICoreWebView2WebResourceRequestedEventHandler> on_resource;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> on_navigation;
  ComPtr<ICoreWebView2NewWindowRequestedEventHandler> on_new_window;
  ComPtr<ICoreWebView2WebMessageReceivedEventHandler> on_message;
  ComPtr<ICoreWebView2PermissionRequestedEventHandler> on_permission;
  ComPtr<ICoreWebView2ContentLoadingEventHandler> on_content_loading;
  ComPtr<ICoreWebView2DocumentTitleChangedEventHandler> on_title;
  ComPtr<ICoreWebView2NavigationCompletedEventHandler> on_completed;

  ComPtr<ICoreWebView2> web_view;
  ComPtr<ICoreWebView2Environment> environment;

  void later(std::function<void()> task);

 private:
  std::deque<std::function<void()>> queue_;
  std::deque<std::function<void()>> held_ids_;
  int next_script_ = 1;
  friend class FakeWebView;
};

}  // namespace mb::test::webview2
