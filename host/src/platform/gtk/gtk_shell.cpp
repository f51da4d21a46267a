/*
 * Runs the application in a single GTK window around a WebKitGTK view whose pages come from a
 * custom URI scheme answered in-process. create_window has to succeed before run, which blocks in
 * the GTK loop until the window is destroyed. Page messages arrive through on_script_message with
 * a page number, and answer_page uses that number to drop replies to a page that has been left.
 * The policy and load callbacks keep foreign pages out of the view and pass their addresses to a
 * handler. GTK and WebKit callbacks receive the shell as a raw pointer, and post brings work from
 * other threads to the main loop.
 */
#include "platform/gtk/gtk_shell.hpp"


#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <vector>

#include "bridge/page_scripts.hpp"
#include "core/identity.hpp"
#include "core/origin.hpp"
#include "icon/app_icon.hpp"
#include "platform/gtk/web_memory.hpp"
#include "platform/gtk/x11_time.hpp"

namespace mb::platform::gtk {
namespace {

using Task = std::function<void()>;

// Runs a task queued by post. Returning G_SOURCE_REMOVE makes it run once, after which GLib calls
// delete_task to free it.
gboolean run_task(gpointer data) {
  try {
    (*static_cast<Task*>(data))();
  } catch (...) {
    // Nothing may unwind through the main loop.
  }
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { delete static_cast<Task*>(data); }

std::string error_text(const GError* e, const char* fallback) {
  return e != nullptr && e->message != nullptr ? e->message : fallback;
}

// The only host of our scheme that serves the app; anything else on the
// scheme would be a different origin without the bridge.
bool is_app_uri(const char* uri) { return uri != nullptr && host::origin_of(uri) == host::kOrigin; }

// The page keeps its timers on time while the window is minimized or
// covered: the timer's phase-end alert fires from one, and the engine would
// otherwise let a hidden page's timers run up to a second or more late.
void keep_timers_on_time(WebKitSettings* settings) {
#if WEBKIT_CHECK_VERSION(2, 42, 0)
  WebKitFeatureList* features = webkit_settings_get_all_features();
  // The feature is looked up by its identifier, so an engine that does not list it keeps its
  // defaults and nothing fails.
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "HiddenPageDOMTimerThrottling") == 0) {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
#else
  (void)settings;
#endif
}

// Splits 0xRRGGBB into fractions with full opacity: 0x336699 gives 51/255 = 0.2, 102/255 = 0.4 and
// 153/255 = 0.6.
GdkRGBA rgba_of(std::uint32_t rgb) {
  return GdkRGBA{((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, 1.0};
}

// The window's own background, seen before the web view draws and around it.
void paint_window_background(GtkWidget* window, std::uint32_t rgb) {
  char css[64];
  // The mask keeps the number to six hex digits, so the text is 37 characters long and fits the
  // buffer; 0x00ff10 becomes #00ff10 with its leading zeros.
  std::snprintf(css, sizeof css, "window { background-color: #%06x; }", static_cast<unsigned>(rgb & 0xffffff));
  GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  if (!gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr)) return;
  // The style context takes its own reference to the provider, so the local pointer may let go on
  // return.
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Injected scripts run only in pages of our origin.
std::string app_pattern() { return std::string(host::kOrigin) + "/*"; }

}  // namespace

// The lambda reads `label_` when a notification is clicked, not now, because create_window fills
// it in later. The constructing thread is recorded as the main one, and open_url relies on that,
// so the shell must be built on the thread that runs the GTK loop.
GtkShell::GtkShell()
    : notifier_(std::make_unique<DesktopNotifier>([this] { restore_and_focus(label_); })),
      main_thread_(std::this_thread::get_id()) {}

GtkShell::~GtkShell() {
  // Destroying the window emits "destroy", and on_destroy then clears `window_` and `view_` while
  // the other members still exist.
  if (window_ != nullptr) gtk_widget_destroy(window_);
}

// Builds from the inside out: the web context with its scheme, the content manager with its
// scripts and message handler, the view that is constructed from both, and finally the window
// around the view. The context and content manager can be given to a view only at construction, so
// they have to come first.
host::Status GtkShell::create_window(const WindowSetup& config) {
  if (window_ != nullptr) return host::Error{"the main window exists already"};
  label_ = std::string(config.window.label);
  default_title_ = std::string(config.window.title);

  // A persistent profile in the per-user folders; never ephemeral.
  GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", config.folders.data.c_str(), "base-cache-directory", config.folders.cache.c_str(),
      nullptr));
  context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  const std::string scheme(host::kScheme);
  // Registered before the view exists, so that the first load already finds on_scheme_request.
  webkit_web_context_register_uri_scheme(context_.get(), scheme.c_str(), &GtkShell::on_scheme_request, this,
                                         nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  // The bridge: both scripts only in top frames of our own origin.
  content_.reset(webkit_user_content_manager_new());
  const std::string world(bridge::kBridgeWorld);
  const std::string handler(bridge::kMessageHandler);
  const std::string pattern = app_pattern();
  // WebKit expects a null-terminated list of patterns.
  const gchar* const allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* bridge_script = webkit_user_script_new_for_world(
      config.bridge_world_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), allow, nullptr);
  webkit_user_content_manager_add_script(content_.get(), bridge_script);
  // The content manager holds its own reference, so ours is released once the script is added.
  webkit_user_script_unref(bridge_script);
  if (!config.page_world_script.empty()) {
    webkit_user_content_manager_add_script(content_.get(), page_world_script(config.page_world_script).get());
  }
  if (!webkit_user_content_manager_register_script_message_handler_in_world(content_.get(), handler.c_str(),
                                                                           world.c_str())) {
    return host::Error{"cannot register the bridge message handler"};
  }
  // The handler name is the signal's detail, so the callback hears only messages posted to that
  // one handler. It must be the name registered just above.
  const std::string signal = "script-message-received::" + handler;
  g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(&GtkShell::on_script_message), this);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                       content_.get(), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_javascript(settings, config.web_view.javascript);
  webkit_settings_set_enable_developer_extras(settings, config.web_view.developer_extras);
  keep_timers_on_time(settings);
  draw_in_software_without_gpu(settings);
  // The theme's background until the page paints its own (not white).
  const GdkRGBA background = rgba_of(config.background);
  webkit_web_view_set_background_color(view_, &background);
  g_signal_connect(view_, "notify::title", G_CALLBACK(&GtkShell::on_title_changed), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkShell::on_load_changed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), this);

  const auto& w = config.window;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), default_title_.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<int>(w.width), static_cast<int>(w.height));
  GdkGeometry geometry{};
  geometry.min_width = static_cast<int>(w.min_width);
  geometry.min_height = static_cast<int>(w.min_height);
  // This is a lower limit for resizing by the user; the default size set before is only the
  // starting size.
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  if (w.centered) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(window_), w.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), w.decorations);
  gtk_window_set_keep_above(GTK_WINDOW(window_), w.always_on_top);
  gtk_window_set_role(GTK_WINDOW(window_), label_.c_str());
  apply_icon();
  paint_window_background(window_, config.background);
  // From here on, a destroyed window resets the raw pointers through on_destroy, whoever destroyed
  // it.
  g_signal_connect(window_, "destroy", G_CALLBACK(&GtkShell::on_destroy), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkShell::on_delete), this);
  // The window now owns the view, so `view_` is a plain pointer that is valid only as long as the
  // window.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  if (w.maximized) gtk_window_maximize(GTK_WINDOW(window_));
  if (w.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window_));
  if (w.visible) {
    gtk_widget_show_all(window_);
    if (w.focused) gtk_window_present(GTK_WINDOW(window_));
  }
  return host::ok_status();
}

// Makes a script for the page's own JavaScript world, in contrast to the bridge script, which gets
// a named world of its own. The caller owns the returned reference.
GtkShell::UserScriptPtr GtkShell::page_world_script(const std::string& source) const {
  const std::string pattern = app_pattern();
  const gchar* const allow[] = {pattern.c_str(), nullptr};
  return UserScriptPtr(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
}

// Replaces the previous host info script; an empty text just removes it. Scripts are injected at
// document start, so a page that is already loaded keeps what it had and the new text counts from
// the next load. Before create_window there is no content manager and the call does nothing.
void GtkShell::set_host_info_script(const std::string& script) {
  if (!content_) return;
  // Removal needs the same script object that was added, which is why `host_info_` is kept.
  if (host_info_) webkit_user_content_manager_remove_script(content_.get(), host_info_.get());
  host_info_.reset();
  if (script.empty()) return;
  host_info_ = page_world_script(script);
  webkit_user_content_manager_add_script(content_.get(), host_info_.get());
}

void GtkShell::load(const std::string& url) {
  if (view_ != nullptr) webkit_web_view_load_uri(view_, url.c_str());
}

void GtkShell::apply_icon() {
  GList* list = nullptr;
  for (int size : icon::kSizes) {
    // The pixbuf uses these bytes without copying them, so the vector lives on the heap and is
    // deleted by the pixbuf's destroy callback. Rows are packed at four bytes a pixel: a 48-pixel
    // icon has a stride of 192.
    auto* pixels = new std::vector<std::uint8_t>(icon::render_rgba(size));
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
        pixels->data(), GDK_COLORSPACE_RGB, TRUE, 8, size, size, size * 4,
        [](guchar*, gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, pixels);
    list = g_list_append(list, pixbuf);
  }
  gtk_window_set_icon_list(GTK_WINDOW(window_), list);
  // The window keeps its own references, so the list and ours are released here.
  g_list_free_full(list, g_object_unref);
}

// Answers a request on the app's scheme. The 404 prepared first stands when the host is not ours
// or no handler is set, and an exception from the handler becomes a 500. Every route goes on to
// the code that finishes the request, since WebKit would otherwise keep waiting for it.
void GtkShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  assets::Response r{404, "text/plain; charset=utf-8", "Not found"};
  try {
    if (is_app_uri(webkit_uri_scheme_request_get_uri(request)) && self->scheme_handler_) {
      const char* path = webkit_uri_scheme_request_get_path(request);
      r = self->scheme_handler_(path != nullptr ? path : "/");
    }
  } catch (const std::exception& e) {
    r = {500, "text/plain; charset=utf-8", e.what()};
  } catch (...) {
    r = {500, "text/plain; charset=utf-8", "Internal error"};
  }
  // Taken before the body is moved from on the next line.
  const auto size = static_cast<gint64>(r.body.size());
  // The bytes are served in place: this string belongs to the GBytes and is deleted when the
  // stream's last reference to them goes.
  auto* body = new std::string(std::move(r.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(r.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), r.content_type.c_str());
  // Without explicit headers the page's fetch() sees no Content-Type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", r.content_type.c_str());
  soup_message_headers_append(headers, "Content-Length", std::to_string(size).c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Passes a page's message to the handler. Messages that are not strings are ignored, so a page has
// to serialize its data itself.
void GtkShell::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  if (!self->message_handler_ || self->view_ == nullptr) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value == nullptr || !jsc_value_is_string(value)) return;
  GCharPtr text(jsc_value_to_string(value));
  // Where the message came from, as the engine sees it: the top frame's URI
  // now (the bridge world exists only in top frames of our origin).
  const char* uri = webkit_web_view_get_uri(self->view_);
  // The page number travels with the message so that the reply can be matched to its page: an
  // answer to page 3 is dropped by answer_page once page 4 has been committed.
  PageMessage message{self->label_, host::origin_of(uri != nullptr ? uri : ""), text ? text.get() : "",
                      self->page_};
  try {
    self->message_handler_(message);
  } catch (...) {
    // Never unwind into WebKit.
  }
}

// The window title follows the document's; a missing or empty one falls back to the title from the
// window setup.
void GtkShell::on_title_changed(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  if (self->window_ == nullptr || self->view_ == nullptr) return;
  const char* title = webkit_web_view_get_title(self->view_);
  gtk_window_set_title(GTK_WINDOW(self->window_),
                       title != nullptr && title[0] != '\0' ? title : self->default_title_.c_str());
}

bool GtkShell::may_show(const char* uri) const {
  if (uri == nullptr) return false;
  // Our pages, and objects our pages made (blob:mossbright://app/...).
  const std::string own_blob = "blob:" + std::string(host::kOrigin) + "/";
  if (is_app_uri(uri) || g_str_has_prefix(uri, own_blob.c_str())) return true;
  // Whole strings are compared, so an address that differs by as little as a trailing slash does
  // not match the one given to load_url. The check for empty keeps an unset value from matching an
  // empty address.
  return !trusted_load_.empty() && trusted_load_ == uri;
}

// Called from inside WebKit signal handlers, so an exception from the handler stops here.
void GtkShell::hand_over_foreign(const char* uri) {
  if (uri == nullptr || !foreign_handler_) return;
  try {
    foreign_handler_(uri);
  } catch (...) {
  }
}

// Navigation decisions do not say which frame they are for; the response
// decision does. A top-frame page from anywhere else is refused there, before
// it is shown and before anything of the app is unloaded. New-window requests
// are always refused: one window only.
gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The address is read before the decision is ignored, then goes to the handler unless it is
    // one of ours; a new window for our own page is simply dropped.
    webkit_policy_decision_ignore(decision);
    if (uri != nullptr && !is_app_uri(uri)) self->hand_over_foreign(uri);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // Subframes and other resources get the engine's default treatment; only the document of the
    // top frame is judged here.
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (self->may_show(uri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    self->hand_over_foreign(uri);
    // TRUE tells WebKit that the decision has been made; FALSE leaves it to the default handler.
    return TRUE;
  }
  return FALSE;  // the engine's default
}

void GtkShell::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) {
    // Counted at commit, when the new document replaces the old, so replies to earlier messages go
    // stale from this moment. A reload counts as a new page too.
    ++self->page_;
    // A page without a response to decide on (about:blank) got in anyway:
    // bring the app back.
    if (!self->may_show(webkit_web_view_get_uri(view))) {
      const std::string start(host::kStartUrl);
      webkit_web_view_load_uri(view, start.c_str());
      // The load just started brings its own events, and its commit raises `page_` once more.
      return;
    }
  }
  if (event != WEBKIT_LOAD_FINISHED || !self->load_finished_) return;
  const char* uri = webkit_web_view_get_uri(view);
  try {
    self->load_finished_(uri != nullptr ? uri : "");
  } catch (...) {
  }
}

// The view goes down with its window, so both pointers are cleared together and later calls see
// that there is no window. The loop is ended only when run is inside it, because gtk_main_quit
// needs a running loop.
void GtkShell::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  self->window_ = nullptr;
  self->view_ = nullptr;
  if (self->running_) gtk_main_quit();
}

// The window manager's close, the title-bar button, Alt+F4 and
// gtk_window_close all arrive here: TRUE keeps the window.
gboolean GtkShell::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  if (!self->close_handler_) return FALSE;
  try {
    // The handler's true means "close". FALSE lets GTK destroy the window, which leads to
    // on_destroy; a missing or throwing handler also lets it close.
    return self->close_handler_() ? FALSE : TRUE;
  } catch (...) {
    return FALSE;
  }
}

// Shows a modal question and returns at once; the chosen button's index reaches `done` later
// through on_dialog_response. One dialog is open at a time: a further question is not queued, and
// the open dialog comes forward instead.
void GtkShell::ask(const Question& question, std::function<void(std::size_t)> done) {
  if (asked_) {
    gtk_window_present(GTK_WINDOW(asked_->dialog));
    return;
  }
  if (window_ == nullptr || question.buttons.empty()) {
    const std::size_t cancel = question.cancel_button;
    // Without a window or buttons the answer is the cancel index. It is posted so that `done` runs
    // from the main loop rather than inside this call, as it would with a real dialog.
    post([done = std::move(done), cancel] { done(cancel); });
    return;
  }
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window_),
                                             static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", question.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
  for (std::size_t i = 0; i < question.buttons.size(); ++i) {
    // The button's index serves as its response id. GTK's own responses, such as the one for
    // closing the dialog, are negative and so cannot be mistaken for a button.
    GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog), question.buttons[i].c_str(), static_cast<gint>(i));
    // An underscore in a label is shown as it is instead of marking a shortcut letter.
    gtk_button_set_use_underline(GTK_BUTTON(button), FALSE);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<gint>(question.default_button));
  // Stored before the signal is connected, since on_dialog_response ignores a dialog that is not
  // the one recorded here.
  asked_ = Asked{question, dialog, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(&GtkShell::on_dialog_response), this);
  gtk_widget_show_all(dialog);
  gtk_window_present_with_time(GTK_WINDOW(dialog), focus_timestamp(dialog));
}

void GtkShell::on_dialog_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  if (!self->asked_ || self->asked_->dialog != GTK_WIDGET(dialog)) return;
  const std::size_t count = self->asked_->question.buttons.size();
  // With three buttons, response 1 gives index 1, while -4 from closing the dialog, or anything
  // from 3 up, gives the cancel button.
  const std::size_t index = response >= 0 && static_cast<std::size_t>(response) < count
                                ? static_cast<std::size_t>(response)
                                : self->asked_->question.cancel_button;
  // The callback is taken out and the question cleared before anything else runs, so `done` may
  // ask the next question straight away.
  auto done = std::move(self->asked_->done);
  self->asked_.reset();
  gtk_widget_destroy(GTK_WIDGET(dialog));
  try {
    if (done) done(index);
  } catch (...) {
  }
}

std::optional<Question> GtkShell::shown_question() const {
  if (!asked_) return std::nullopt;
  return asked_->question;
}

// Emits the same response as a click, so on_dialog_response has handled the answer by the time
// this returns. An index past the last button is refused.
bool GtkShell::answer_question(std::size_t index) {
  if (!asked_ || index >= asked_->question.buttons.size()) return false;
  gtk_dialog_response(GTK_DIALOG(asked_->dialog), static_cast<gint>(index));
  return true;
}

// An open question is discarded without calling its `done`. Unlike close_window, this does not
// consult the close handler.
void GtkShell::quit() {
  if (asked_) {
    GtkWidget* dialog = asked_->dialog;
    // Cleared first, so that a response emitted during destruction finds no question.
    asked_.reset();
    gtk_widget_destroy(dialog);
  }
  if (window_ != nullptr) gtk_widget_destroy(window_);  // on_destroy ends the loop
}

// Runs a reply script in the bridge world, provided that the page which asked is still the current
// one. No completion callback is passed, so a failing script is not reported.
void GtkShell::answer_page(std::string_view window_label, std::uint64_t page, std::string script) {
  if (window_label != label_ || view_ == nullptr || page != page_) return;
  const std::string world(bridge::kBridgeWorld);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), world.c_str(),
                                      nullptr, nullptr, nullptr, nullptr);
}

bool GtkShell::has_window(std::string_view label) const { return window_ != nullptr && label == label_; }

host::Status GtkShell::set_always_on_top(std::string_view label, bool value) {
  if (!has_window(label)) return host::Error{"window not found: " + std::string(label)};
  gtk_window_set_keep_above(GTK_WINDOW(window_), value);
  return host::ok_status();
}

// Reads the state of the actual window, not the value last requested, so a set_always_on_top made
// just before may not show yet. A window that has not been realized has no GdkWindow and counts as
// not on top.
host::Result<bool> GtkShell::is_always_on_top(std::string_view label) const {
  if (!has_window(label)) return host::Error{"window not found: " + std::string(label)};
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (gdk == nullptr) return false;
  return (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ABOVE) != 0;
}

void GtkShell::restore_and_focus(std::string_view label) {
  if (!has_window(label)) return;
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_deiconify(win);
  // Window managers may refuse focus to a request without a recent time, hence the explicit
  // timestamp.
  gtk_window_present_with_time(win, focus_timestamp(window_));
}

void GtkShell::show_notification(const std::string& title, const std::string& body,
                                 std::function<void(host::Status)> done) {
  notifier_->show(title, body, std::move(done));
}

// Opens an address from any thread and waits for the result. The launch itself happens on the main
// thread; other threads post it there and wait up to 15 seconds.
host::Status GtkShell::open_url(const std::string& url) {
  auto launch = [url]() -> host::Status {
    GError* raw = nullptr;
    const gboolean ok = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw);
    GErrorPtr error(raw);
    if (!ok) return host::Error{"could not open the browser: " + error_text(error.get(), "unknown error")};
    return host::ok_status();
  };
  // On the main thread, waiting for a posted task would block the very loop that has to run it.
  if (std::this_thread::get_id() == main_thread_) return launch();
  // Shared with the task, because the caller may give up first: a task that runs after the timeout
  // still has a promise to fulfil, and the address may then open after the error was returned.
  auto promise = std::make_shared<std::promise<host::Status>>();
  auto future = promise->get_future();
  post([promise, launch] { promise->set_value(launch()); });
  if (future.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
    return host::Error{"could not open the browser: the window did not answer"};
  }
  return future.get();
}

// Queues a task for the main loop; GLib allows this from any thread. The task is deleted after its
// run, or with its source if it never runs.
void GtkShell::post(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_task, new Task(std::move(task)), &delete_task);
}

host::Status GtkShell::run() {
  if (window_ == nullptr) return host::Error{"there is no window to run"};
  // on_destroy reads this flag to know whether there is a loop to end.
  running_ = true;
  gtk_main();
  running_ = false;
  return host::ok_status();
}

// Evaluates a script in the page and gives its result to `done` as JSON text: `return 1 + 1`
// yields "2". Without a view, `done` gets an error before this call returns.
void GtkShell::eval_in_page(std::string script, std::function<void(host::Result<std::string>)> done) {
  if (view_ == nullptr) return done(host::Error{"no page"});
  // Kept on the heap until the completion lambda takes it into a unique_ptr, which frees it on
  // success and failure alike.
  auto* callback = new std::function<void(host::Result<std::string>)>(std::move(done));
  // The script is a function body, so it may `await` and `return`.
  webkit_web_view_call_async_javascript_function(
      view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer p) {
        std::unique_ptr<std::function<void(host::Result<std::string>)>> done(
            static_cast<std::function<void(host::Result<std::string>)>*>(p));
        GError* raw = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &raw);
        GErrorPtr error(raw);
        if (value == nullptr) return (*done)(host::Error{error_text(error.get(), "script failed")});
        // Undefined has no JSON form, so it is reported as "null", as is a value that cannot be
        // converted.
        GCharPtr json(jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0));
        g_object_unref(value);
        (*done)(std::string(json ? json.get() : "null"));
      },
      callback);
}

// Unlike load, this also records the address, so that may_show lets it through. It is set before
// loading because the policy and commit callbacks check it; a later call replaces it.
void GtkShell::load_url(const std::string& url) {
  trusted_load_ = url;
  load(url);
}

std::string GtkShell::window_title() const {
  if (window_ == nullptr) return {};
  const char* t = gtk_window_get_title(GTK_WINDOW(window_));
  return t != nullptr ? t : "";
}

void GtkShell::close_window() {
  // Takes the same path as the title-bar button, so on_delete asks the close handler, which may
  // keep the window open.
  if (window_ != nullptr) gtk_window_close(GTK_WINDOW(window_));
}

}  // namespace mb::platform::gtk

namespace mb::platform {

host::Result<std::unique_ptr<Shell>> create_shell(int* argc, char*** argv) {
  // Set before GTK starts, which would otherwise derive the program name from argv[0].
  g_set_prgname("mossbright");
  const std::string name(host::kProductName);
  g_set_application_name(name.c_str());
  // Unlike gtk_init, this returns FALSE without a display instead of ending the process, so the
  // caller gets an error to report.
  if (!gtk_init_check(argc, argv)) return host::Error{"cannot open the display"};
  return std::unique_ptr<Shell>(std::make_unique<gtk::GtkShell>());
}

// Standard error reaches the terminal or the session's log.
void report_fatal(const std::string&) {}

}  // namespace mb::platform
