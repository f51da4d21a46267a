// What the host needs from a desktop web-view shell. The product code talks
// only to this interface; platform/gtk/ implements it on GTK 3 and
// WebKitGTK 4.1, platform/win32/ on Win32 and WebView2. No toolkit type
// appears here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_table.hpp"
#include "core/result.hpp"
#include "core/user_folders.hpp"
#include "core/window_config.hpp"

namespace mb::platform {

// A message a page posted to the host, with where it came from as the web
// engine reports it.
struct PageMessage {
  std::string window_label;
  std::string origin;  // origin of the top frame at the time the message arrived
  std::string body;
  // Which page load of the window sent it; answers for an earlier load are
  // dropped, so a late answer can never settle a call of the next page.
  std::uint64_t page = 0;
};

// A question put to the student in a native dialog over the main window.
struct Question {
  std::string title;
  std::string text;
  std::vector<std::string> buttons;  // in the order shown; at least one
  std::size_t default_button = 0;    // the one Enter presses
  std::size_t cancel_button = 0;     // what closing the dialog itself (Escape) means
};

// Everything the shell needs to create the main window and its web view.
struct WindowSetup {
  host::WindowConfig window;
  host::WebViewConfig web_view;
  host::Folders folders;
  std::string page_world_script;    // injected into the page's own world
  std::string bridge_world_script;  // injected into the bridge's isolated world
  // The colour (0xRRGGBB) the window and the web view show before the page
  // paints: the theme's background, so the first frame is not light grey.
  std::uint32_t background = 0x12161c;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Serves every request of the host's scheme from this callback (called on
  // the main loop). Must be set before the window is created.
  using SchemeHandler = std::function<assets::Response(std::string_view path)>;
  virtual void serve_scheme(SchemeHandler handler) = 0;

  // Receives page messages on the main loop.
  using MessageHandler = std::function<void(const PageMessage&)>;
  virtual void on_page_message(MessageHandler handler) = 0;

  // The window's top frame only ever shows pages of the host's own origin.
  // A navigation of it anywhere else is stopped before it replaces the app,
  // and its URL handed to this callback (on the main loop), which may open
  // it elsewhere. New-window requests for other origins are handed over the
  // same way; no second window is ever created.
  using ForeignNavigationHandler = std::function<void(const std::string& url)>;
  virtual void on_foreign_navigation(ForeignNavigationHandler handler) = 0;

  // The student asked to close the main window (its close button, Alt+F4,
  // the window manager). The handler answers on the main loop: true lets
  // the window close (the loop then ends), false keeps it open. Without a
  // handler the window closes.
  using CloseRequestHandler = std::function<bool()>;
  virtual void on_close_request(CloseRequestHandler handler) = 0;

  // Creates and shows the window from the table with its web view, set up
  // to inject the configured scripts before page scripts. Loads nothing yet.
  virtual host::Status create_window(const WindowSetup& setup) = 0;

  // Sets the script that tells the page about the host (its facts, such as
  // the local cloud's address), replacing the one set before. It runs in the
  // page's own world of every later load, after the configured scripts and
  // before the page's.
  virtual void set_host_info_script(const std::string& script) = 0;

  // Loads a page into the window's web view.
  virtual void load(const std::string& url) = 0;

  // Evaluates a script in the bridge's script world of a window's page, if
  // that window still shows page load `page`.
  virtual void answer_page(std::string_view window_label, std::uint64_t page, std::string script) = 0;

  virtual bool has_window(std::string_view label) const = 0;
  virtual host::Status set_always_on_top(std::string_view label, bool value) = 0;
  virtual host::Result<bool> is_always_on_top(std::string_view label) const = 0;
  // Restores from minimized, then gives the keyboard focus. Best effort.
  virtual void restore_and_focus(std::string_view label) = 0;

  // Shows a desktop notification with the application's name and icon;
  // clicking it restores and focuses the main window. `done` runs on the
  // main loop once the notification service has taken it (or refused).
  virtual void show_notification(const std::string& title, const std::string& body,
                                 std::function<void(host::Status)> done) = 0;

  // Asks `question` in a modal native dialog over the main window; `done`
  // gets the index of the button pressed (the cancel button when the dialog
  // is closed otherwise), on the main loop. One question at a time: a
  // second while one is shown brings the shown one forward and is dropped.
  virtual void ask(const Question& question, std::function<void(std::size_t)> done) = 0;

  // Closes the main window for good, with no close request; the loop ends.
  virtual void quit() = 0;

  // The page load the main window shows now (as PageMessage::page counts).
  virtual std::uint64_t current_page() const = 0;

  // Opens a URL in the default browser. Callable from any thread.
  virtual host::Status open_url(const std::string& url) = 0;

  // Runs `task` on the main loop. Callable from any thread.
  virtual void post(std::function<void()> task) = 0;

  // Enters the event loop until the window is closed.
  virtual host::Status run() = 0;
};

// Creates the application object of the platform's toolkit.
host::Result<std::unique_ptr<Shell>> create_shell(int* argc, char*** argv);

// Tells the student that the host must stop, and why, where standard error
// is not seen: a message box on Windows; nothing more where a terminal or
// the session's log shows standard error.
void report_fatal(const std::string& message);

}  // namespace mb::platform
