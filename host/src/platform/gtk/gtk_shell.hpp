// The Shell on GTK 3 + WebKitGTK 4.1.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <thread>

#include "platform/gtk/desktop_notifier.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/shell.hpp"
#include "platform/test_driver.hpp"

namespace mb::platform::gtk {

// Implements both the product interface and the test controls on one object, so either side drives
// the same single window and web view. The on_ setters and serve_scheme store callbacks, and the
// static functions have the shape of toolkit signal handlers that get the object back through
// their last argument. Page identity runs through page_, which current_page reports and
// answer_page is given to compare against.
class GtkShell final : public Shell, public TestDriver {
 public:
  GtkShell();
  ~GtkShell() override;

  // The setters replace whatever was stored before and take no lock, so call them on the main
  // loop's thread. Until one is called its std::function is empty, and invoking an empty one
  // throws.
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
  std::uint64_t current_page() const override { return page_; }
  host::Status open_url(const std::string& url) override;
  void post(std::function<void()> task) override;
  host::Status run() override;

  // TestDriver
  void eval_in_page(std::string script, std::function<void(host::Result<std::string>)> done) override;
  void load_url(const std::string& url) override;
  std::string window_title() const override;
  void close_window() override;
  std::optional<Question> shown_question() const override;
  bool answer_question(std::size_t index) override;
  void on_load_finished(std::function<void(const std::string& uri)> callback) override {
    load_finished_ = std::move(callback);
  }

 private:
  // GObject and WebKit call plain C function pointers, so these are static and the object travels
  // as self, a raw pointer that must stay valid for as long as the handlers are connected.
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_script_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer self);
  static void on_title_changed(GObject* view, GParamSpec* spec, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  // For GTK's delete-event TRUE keeps the window and FALSE lets it be destroyed, the reverse of
  // CloseRequestHandler, where true allows closing.
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  // GTK also reports closing without a button as a negative response, so the value must be checked
  // before it serves as a button index.
  static void on_dialog_response(GtkDialog* dialog, gint response, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  // Whether the top frame may show `uri`: our origin only (and what the test
  // driver itself loads).
  bool may_show(const char* uri) const;
  void hand_over_foreign(const char* uri);
  void apply_icon();

  SchemeHandler scheme_handler_;
  MessageHandler message_handler_;
  ForeignNavigationHandler foreign_handler_;
  CloseRequestHandler close_handler_;
  // The question shown now, its dialog and what to tell when it is answered.
  struct Asked {
    Question question;
    GtkWidget* dialog = nullptr;
    std::function<void(std::size_t)> done;
  };
  // Empty while no question is shown; a single slot, so there is no queue.
  std::optional<Asked> asked_;
  std::unique_ptr<DesktopNotifier> notifier_;
  std::string trusted_load_;  // a URL the test driver itself asked to load
  std::function<void(const std::string&)> load_finished_;
  std::string label_;
  std::string default_title_;
  GtkWidget* window_ = nullptr;       // owned by GTK once shown; cleared on destroy
  // No reference is held here, so the pointer is invalid once the window is destroyed.
  WebKitWebView* view_ = nullptr;     // owned by the window
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_;
  // WebKitUserScript is reference counted but is not a GObject, so it needs its own unref and
  // cannot go into GObjectPtr.
  struct UserScriptUnref {
    void operator()(WebKitUserScript* s) const {
      if (s != nullptr) webkit_user_script_unref(s);
    }
  };
  using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;
  // A page-world script for top frames of the app's own origin.
  UserScriptPtr page_world_script(const std::string& source) const;
  // Holding the reference keeps the pointer valid, which WebKit needs to remove this one script
  // and leave the others in place.
  UserScriptPtr host_info_;  // the one set_host_info_script added last
  std::thread::id main_thread_;
  // Starts at 0, before any page is committed. A message from load 3 is stale once this reads 4.
  std::uint64_t page_ = 0;  // counts committed page loads
  bool running_ = false;
};

}  // namespace mb::platform::gtk
