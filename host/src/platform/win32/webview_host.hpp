// The web view of the main window on WebView2: created asynchronously in an
// environment the caller supplies (the runtime's, or a test double), it
// serves the app's scheme from memory, keeps its top frame on the app,
// refuses new windows and permissions, injects the bridge into the app's
// top frame only, and hands the bridge's messages on with their origin as
// the engine reports it. Everything runs on the window's thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/asset_table.hpp"
#include "platform/shell.hpp"
#include "platform/win32/com_handler.hpp"
#include "platform/win32/environment_options.hpp"
#include "platform/win32/webview2_runtime.hpp"
#include "platform/win32/webview2_sdk.hpp"

namespace mb::platform::win32 {

struct WebViewOptions {
  std::string window_label;
  std::wstring user_data_folder;
  bool javascript = true;
  bool developer_tools = false;
  // Shown (0xRRGGBB) until the page paints its own background.
  std::uint32_t background = 0x12161c;
  // Run before the page's own scripts, in this order, in the app's top frame only.
  std::vector<std::string> startup_scripts;
};

struct WebViewEvents {
  Shell::SchemeHandler serve;
  Shell::MessageHandler message;
  Shell::ForeignNavigationHandler foreign;
  std::function<void(const std::string& title)> title;
  std::function<void(const std::string& uri)> loaded;
  // The environment or the controller could not be made: the text to show.
  std::function<void(const std::string& error)> failed;
};

// The settings the environment is made with (scheme, browser arguments).
EnvironmentSettings app_environment_settings();

// The bridge's transport on WebView2: calls go out as web messages, answers
// come back through a settle function in the page's world.
std::string webview2_bridge_script();

// Wraps `script` so it runs only in a top frame of the app's origin: the
// engine injects startup scripts into every frame of every page.
std::string for_app_top_frame_only(const std::string& script);

// The path a request of the app's scheme asks for ("/rooms/" of
// "mossbright://app/rooms/?x#y"), or nothing for another origin.
std::optional<std::string> app_path_of(std::string_view uri);

class WebViewHost {
 public:
  WebViewHost(HWND parent, WebViewOptions options, WebViewEvents events);
  ~WebViewHost();
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  // Starts making the environment and then the controller; reports a
  // failure through `events.failed`.
  void start(const CreateEnvironment& create);

  void resize(const RECT& bounds);
  void parent_moved();
  // Gives the page the keyboard focus.
  void focus();
  void set_host_info_script(const std::string& script);
  void navigate(const std::string& url);
  // Evaluates `script` in the page if it still shows page load `page`.
  void answer(std::uint64_t page, const std::string& script);
  // A URL the test driver itself loads, allowed in the top frame.
  void trust_load(std::string url) { trusted_load_ = std::move(url); }

  bool ready() const { return web_view_ != nullptr; }
  std::uint64_t page() const { return page_; }
  ICoreWebView2* web_view() const { return web_view_.Get(); }

 private:
  HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller);
  void configure();
  void add_script(const std::string& script, std::function<void(const std::wstring& id)> added);
  void script_added();
  void flush();
  void fail(const std::string& what, HRESULT hr);

  HRESULT on_resource(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT on_navigation(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);
  HRESULT on_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT on_permission(ICoreWebView2PermissionRequestedEventArgs* args);
  HRESULT on_content_loading();
  HRESULT on_title();
  HRESULT on_completed();
  bool may_show(const std::string& uri) const;
  void hand_over_foreign(const std::string& uri);

  HWND parent_;
  WebViewOptions options_;
  WebViewEvents events_;
  RECT bounds_{};
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> web_view_;
  std::vector<EventRegistrationToken> tokens_;

  // Startup scripts are added asynchronously; a navigation waits until every
  // one is in place, so no page of the app ever loads without its bridge.
  int scripts_pending_ = 0;
  std::optional<std::string> navigation_;
  std::optional<std::string> host_info_;  // set before the web view existed
  std::uint64_t host_info_generation_ = 0;
  std::wstring host_info_id_;

  std::string trusted_load_;
  std::uint64_t page_ = 0;  // counts committed page loads
  // Asynchronous completions may arrive after this object is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace mb::platform::win32
