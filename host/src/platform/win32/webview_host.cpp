/*
 * Drives a WebView2 control from creation to page load and passes its events on to the callbacks
 * in WebViewEvents. start() asks for an environment, on_environment() for a controller, and
 * on_controller() stores the web view and calls configure(), which applies settings, subscribes to
 * events and adds the scripts. A URL given to navigate() waits in navigation_ until the web view
 * exists and no script is pending; flush() is where it leaves. page_ numbers the loads: a message
 * carries the number current when it came, and answer() drops a script meant for another load.
 */
#include "platform/win32/webview_host.hpp"

#include <shlwapi.h>

#include <cstdio>
#include <cwchar>
#include <utility>

#include "core/identity.hpp"
#include "core/origin.hpp"

namespace mb::platform::win32 {
namespace {

// Keeps a hidden or minimised page's timers on time: the timer's phase-end
// alert fires from one, and the engine would otherwise slow them to once a
// minute in a minimised window.
constexpr std::wstring_view kBrowserArguments =
    L"--disable-background-timer-throttling --disable-renderer-backgrounding "
    L"--disable-backgrounding-occluded-windows";

// Page code and host meet in DOM events whose detail is a string: calls go out through
// postMessage, and the host calls __mbSettle or __mbHostEvent to send JSON back in. The early
// return keeps a second run in the same document from adding a second listener, which would post
// each call twice. defineProperty without `writable` leaves both functions read-only, so page code
// can't replace them by assignment.
constexpr std::string_view kBridgeScript = R"JS((() => {
  const webview = window.chrome && window.chrome.webview;
  if (!webview || globalThis.__mbSettle) return;
  document.addEventListener('mossbright:bridge-call', (event) => {
    if (typeof event.detail === 'string') webview.postMessage(event.detail);
  });
  Object.defineProperty(globalThis, '__mbSettle', {
    value: (id, ok, value) => {
      document.dispatchEvent(new CustomEvent('mossbright:bridge-reply', {
        detail: JSON.stringify({ id, ok, value }),
      }));
    },
  });
  Object.defineProperty(globalThis, '__mbHostEvent', {
    value: (name, value) => {
      document.dispatchEvent(new CustomEvent('mossbright:host-event', {
        detail: JSON.stringify({ name, value }),
      }));
    },
  });
})();
)JS";

// Statuses without a phrase of their own fall into two groups: 503 gives "Internal Server Error",
// 403 gives "Error".
const char* reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    default:
      return status >= 500 ? "Internal Server Error" : "Error";
  }
}

bool is_app_uri(const std::string& uri) { return host::origin_of(uri) == host::kOrigin; }

// A weak guard for callbacks that may outlive their object.
template <typename Fn>
auto while_alive(const std::shared_ptr<int>& alive, Fn fn) {
  // The check comes before `fn` runs, because `fn` uses a raw `this`. alive_ is the one strong
  // reference, so the weak one expires as soon as the destructor resets it. A late call then
  // returns S_OK and touches nothing.
  return [weak = std::weak_ptr<int>(alive), fn = std::move(fn)](auto... args) -> HRESULT {
    if (weak.expired()) return S_OK;
    return fn(args...);
  };
}

}  // namespace

EnvironmentSettings app_environment_settings() {
  return EnvironmentSettings{
      .browser_arguments = std::wstring(kBrowserArguments),
      .scheme = host::wide_text(host::kScheme),
      .allowed_origins = {host::wide_text(host::kOrigin)},
      .extensions = false,
  };
}

std::string webview2_bridge_script() { return std::string(kBridgeScript); }

std::string for_app_top_frame_only(const std::string& script) {
  // The script sits on lines of its own, so a // comment at its end can't swallow the closing
  // brace. Inside the block its let and const names stay local; what the page must see has to be
  // set on globalThis.
  return "if (window.top === window && window.location.origin === '" + std::string(host::kOrigin) +
         "') {\n" + script + "\n}\n";
}

std::optional<std::string> app_path_of(std::string_view uri) {
  const std::string origin(host::kOrigin);
  // The length test keeps substr() below from throwing should a URI match the origin yet be
  // shorter than its text.
  if (host::origin_of(uri) != origin || uri.size() < origin.size()) return std::nullopt;
  std::string_view rest = uri.substr(origin.size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.empty()) return std::string("/");
  if (rest.front() != '/') return std::nullopt;
  return std::string(rest);
}

WebViewHost::WebViewHost(HWND parent, WebViewOptions options, WebViewEvents events)
    : parent_(parent), options_(std::move(options)), events_(std::move(events)) {
  // Gives configure() a size to use even if resize() is not called before the controller arrives.
  GetClientRect(parent_, &bounds_);
}

WebViewHost::~WebViewHost() {
  // The guard goes first, so a completion that arrives during or after Close() finds it expired
  // and leaves this object alone.
  alive_.reset();
  if (controller_) controller_->Close();
}

// Adds the code as eight hex digits, so E_POINTER ends the text with "(0x80004003)".
void WebViewHost::fail(const std::string& what, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  if (events_.failed) events_.failed(what + " (" + code + ")");
}

void WebViewHost::start(const CreateEnvironment& create) {
  // The runtime reads this when it starts: the first frame is the theme's
  // background rather than white, before the controller exists.
  wchar_t color[16];
  // FF is full opacity, followed by the colour: 0x12161c becomes "FF12161C". The mask keeps the
  // colour at six digits, so the text fits the buffer.
  std::swprintf(color, 16, L"FF%06X", static_cast<unsigned>(options_.background & 0xffffff));
  SetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", color);
  const auto options = make_environment_options(app_environment_settings());
  auto done = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                           IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      while_alive(alive_, [this](HRESULT result, ICoreWebView2Environment* environment) {
        return on_environment(result, environment);
      }));
  const HRESULT hr = create(options_.user_data_folder, options.Get(), done.Get());
  // A refusal returned at once is reported here; a failure that comes later reaches
  // on_environment() as its result.
  if (FAILED(hr)) fail("it could not be started", hr);
}

HRESULT WebViewHost::on_environment(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    // A success code with no environment carries no error of its own, so E_POINTER stands in for
    // it. The failure has been reported by then, so the engine gets S_OK.
    fail("its environment could not be made", FAILED(result) ? result : E_POINTER);
    return S_OK;
  }
  environment_ = environment;
  auto done =
      make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                   IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(while_alive(
          alive_, [this](HRESULT r, ICoreWebView2Controller* c) { return on_controller(r, c); }));
  const HRESULT hr = environment_->CreateCoreWebView2Controller(parent_, done.Get());
  if (FAILED(hr)) fail("it could not be made", hr);
  return S_OK;
}

HRESULT WebViewHost::on_controller(HRESULT result, ICoreWebView2Controller* controller) {
  ComPtr<ICoreWebView2> web_view;
  // The order matters: get_CoreWebView2() is called only on a controller known to be there.
  if (FAILED(result) || controller == nullptr || FAILED(controller->get_CoreWebView2(&web_view)) ||
      !web_view) {
    fail("it could not be made", FAILED(result) ? result : E_POINTER);
    return S_OK;
  }
  // Both members are set together and only after the checks, so code that finds web_view_ set can
  // count on controller_ too.
  controller_ = controller;
  web_view_ = web_view;
  configure();
  return S_OK;
}

void WebViewHost::configure() {
  // Applies the latest size: a resize() made before the controller existed was only stored.
  controller_->put_Bounds(bounds_);
  // The theme's background until the page paints (a runtime too old for
  // this has the environment variable set in start()).
  ComPtr<ICoreWebView2Controller2> controller2;
  if (SUCCEEDED(controller_->QueryInterface(IID_ICoreWebView2Controller2,
                                             reinterpret_cast<void**>(controller2.ReleaseAndGetAddressOf()))) &&
      controller2) {
    const std::uint32_t rgb = options_.background;
    // Splits 0xRRGGBB into bytes after an opaque alpha: 0x12161c gives 0x12, 0x16 and 0x1c.
    controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{255, static_cast<BYTE>((rgb >> 16) & 0xff),
                                                               static_cast<BYTE>((rgb >> 8) & 0xff),
                                                               static_cast<BYTE>(rgb & 0xff)});
  }
  // Visible even while the window is minimised: a hidden web view is
  // throttled, and the timer must ring on time.
  controller_->put_IsVisible(TRUE);

  ComPtr<ICoreWebView2Settings> settings;
  // Settings count from the next navigation, so they are made before a script is added, since a
  // script's completion can let the first navigation go.
  if (SUCCEEDED(web_view_->get_Settings(&settings)) && settings) {
    settings->put_IsScriptEnabled(options_.javascript ? TRUE : FALSE);
    // The bridge's postMessage() depends on this; with it off, on_message() would get nothing.
    settings->put_IsWebMessageEnabled(TRUE);
    settings->put_AreDevToolsEnabled(options_.developer_tools ? TRUE : FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_AreHostObjectsAllowed(FALSE);
  }

  const std::wstring filter = host::wide_text(host::kScheme) + L"://*";
  // WebResourceRequested is raised only for addresses that match a filter. This one takes every
  // host of the scheme, so a request for a host other than the app's also comes to on_resource()
  // and gets its 404.
  web_view_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);

  // Each event's handler, kept registered for the web view's life.
  auto subscribe = [this](HRESULT added, EventRegistrationToken token) {
    if (SUCCEEDED(added)) tokens_.push_back(token);
  };
  // The handlers below capture a bare `this` without while_alive(); they depend on the
  // destructor's Close() to end the control and its events.
  EventRegistrationToken token{};
  subscribe(web_view_->add_WebResourceRequested(
                make_handler<ICoreWebView2WebResourceRequestedEventHandler,
                             IID_ICoreWebView2WebResourceRequestedEventHandler>(
                    [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* a) {
                      return on_resource(a);
                    })
                    .Get(),
                &token),
            token);
  subscribe(web_view_->add_NavigationStarting(
                make_handler<ICoreWebView2NavigationStartingEventHandler,
                             IID_ICoreWebView2NavigationStartingEventHandler>(
                    [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* a) {
                      return on_navigation(a);
                    })
                    .Get(),
                &token),
            token);
  subscribe(web_view_->add_NewWindowRequested(
                make_handler<ICoreWebView2NewWindowRequestedEventHandler,
                             IID_ICoreWebView2NewWindowRequestedEventHandler>(
                    [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* a) {
                      return on_new_window(a);
                    })
                    .Get(),
                &token),
            token);
  subscribe(web_view_->add_WebMessageReceived(
                make_handler<ICoreWebView2WebMessageReceivedEventHandler,
                             IID_ICoreWebView2WebMessageReceivedEventHandler>(
                    [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* a) {
                      return on_message(a);
                    })
                    .Get(),
                &token),
            token);
  subscribe(web_view_->add_PermissionRequested(
                make_handler<ICoreWebView2PermissionRequestedEventHandler,
                             IID_ICoreWebView2PermissionRequestedEventHandler>(
                    [this](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* a) {
                      return on_permission(a);
                    })
                    .Get(),
                &token),
            token);
  subscribe(web_view_->add_ContentLoading(
                make_handler<ICoreWebView2ContentLoadingEventHandler,
                             IID_ICoreWebView2ContentLoadingEventHandler>(
                    [this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
                      return on_content_loading();
                    })
                    .Get(),
                &token),
            token);
  subscribe(
      web_view_->add_DocumentTitleChanged(
          make_handler<ICoreWebView2DocumentTitleChangedEventHandler,
                       IID_ICoreWebView2DocumentTitleChangedEventHandler>([this](ICoreWebView2*,
                                                                                 IUnknown*) {
            return on_title();
          }).Get(),
          &token),
      token);
  subscribe(web_view_->add_NavigationCompleted(
                make_handler<ICoreWebView2NavigationCompletedEventHandler,
                             IID_ICoreWebView2NavigationCompletedEventHandler>(
                    [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
                      return on_completed();
                    })
                    .Get(),
                &token),
            token);

  // Each add_script() raises scripts_pending_, which holds a waiting navigation back until the
  // completions have come in.
  for (const std::string& script : options_.startup_scripts) add_script(script, {});
  add_script(webview2_bridge_script(), {});
  // Host info given before the web view existed was only stored. web_view_ is set now, so the same
  // call takes its normal path and adds the script.
  if (host_info_) {
    std::string info = std::move(*host_info_);
    host_info_.reset();
    set_host_info_script(info);
  }
  // Does nothing while scripts are pending; the last script_added() then starts the navigation.
  flush();
}

// Adds one script for documents created from now on. Each call is matched by one script_added(),
// either from the completion or directly when the engine refuses at once. A script that fails
// counts down as well, or a waiting navigation would never leave.
void WebViewHost::add_script(const std::string& script,
                             std::function<void(const std::wstring& id)> added) {
  ++scripts_pending_;
  const std::wstring text = host::wide_text(for_app_top_frame_only(script));
  auto done = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                           IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      while_alive(alive_, [this, added = std::move(added)](HRESULT result, LPCWSTR id) {
        // `added` runs before the count drops, so the script's id is recorded before
        // script_added() can start a navigation.
        if (SUCCEEDED(result) && id != nullptr && added) added(id);
        script_added();
        return S_OK;
      }));
  if (FAILED(web_view_->AddScriptToExecuteOnDocumentCreated(text.c_str(), done.Get())))
    script_added();
}

void WebViewHost::script_added() {
  if (scripts_pending_ > 0) --scripts_pending_;
  flush();
}

void WebViewHost::flush() {
  if (!web_view_ || scripts_pending_ > 0 || !navigation_) return;
  const std::wstring url = host::wide_text(*navigation_);
  // Cleared before Navigate(), so a flush() that comes in through an event of that navigation
  // doesn't start it again.
  navigation_.reset();
  web_view_->Navigate(url.c_str());
}

// Replaces the host info script for later documents; the page now shown keeps what it ran. Before
// the web view exists the last call wins. An empty script only removes the current one.
void WebViewHost::set_host_info_script(const std::string& script) {
  if (!web_view_) {
    host_info_ = script;
    return;
  }
  // The one added before goes; one still being added goes when its id comes.
  const std::uint64_t generation = ++host_info_generation_;
  // With two quick calls, the first (generation 1) has no id yet when the second (generation 2)
  // gets here, so there is nothing to remove. When the first id arrives, 1 no longer matches 2 and
  // that script is removed; the second id is kept.
  if (!host_info_id_.empty()) {
    web_view_->RemoveScriptToExecuteOnDocumentCreated(host_info_id_.c_str());
    host_info_id_.clear();
  }
  // The generation has already gone up, so a script still being added is dropped as well.
  if (script.empty()) return;
  add_script(script, [this, generation](const std::wstring& id) {
    if (generation == host_info_generation_) {
      host_info_id_ = id;
    } else {
      web_view_->RemoveScriptToExecuteOnDocumentCreated(id.c_str());
    }
  });
}

void WebViewHost::navigate(const std::string& url) {
  // Holds one URL: a second call before the first has left replaces it.
  navigation_ = url;
  flush();
}

void WebViewHost::resize(const RECT& bounds) {
  // Stored even without a controller, because configure() reads it later.
  bounds_ = bounds;
  if (controller_) controller_->put_Bounds(bounds_);
}

void WebViewHost::parent_moved() {
  // The engine can't see the parent window move by itself, and places some of its dialogs by the
  // window's position.
  if (controller_) controller_->NotifyParentWindowPositionChanged();
}

void WebViewHost::focus() {
  if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebViewHost::answer(std::uint64_t page, const std::string& script) {
  // An answer to a message from load 3 is dropped once load 4 has begun, even if both loads show
  // the same address, because the count is compared and not the URL.
  if (!web_view_ || page != page_) return;
  web_view_->ExecuteScript(host::wide_text(script).c_str(), nullptr);
}

bool WebViewHost::may_show(const std::string& uri) const {
  const std::string own_blob = "blob:" + std::string(host::kOrigin) + "/";
  if (is_app_uri(uri) || uri.starts_with(own_blob)) return true;
  // The trusted address must match exactly. The empty test keeps a URI that could not be read,
  // which is "", from matching the unset default.
  return !trusted_load_.empty() && trusted_load_ == uri;
}

void WebViewHost::hand_over_foreign(const std::string& uri) {
  if (uri.empty() || !events_.foreign) return;
  // The callers run inside engine callbacks, and a C++ exception must not pass through a COM call,
  // so it ends here.
  try {
    events_.foreign(uri);
  } catch (...) {
  }
}

// Answers a request of the app's scheme from memory. The 404 stands unless the URI has the app's
// origin and a `serve` callback is set. An exception from the callback becomes a 500 with its text
// as the body, so the engine still gets a response.
HRESULT WebViewHost::on_resource(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (args == nullptr || FAILED(args->get_Request(&request)) || !request || !environment_)
    return S_OK;
  const std::string uri = read_string([&](LPWSTR* v) { return request->get_Uri(v); });
  assets::Response r{404, "text/plain; charset=utf-8", "Not found"};
  try {
    if (const auto path = app_path_of(uri); path && events_.serve) r = events_.serve(*path);
  } catch (const std::exception& e) {
    r = {500, "text/plain; charset=utf-8", e.what()};
  } catch (...) {
    r = {500, "text/plain; charset=utf-8", "Internal error"};
  }
  ComPtr<IStream> stream;
  // SHCreateMemStream() copies the bytes, so the stream doesn't depend on `r` afterwards. Attach()
  // takes over the reference it returns without adding another, which would leak the stream.
  stream.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(r.body.data()),
                                  static_cast<UINT>(r.body.size())));
  if (!stream) return E_OUTOFMEMORY;
  // The length counts the body's bytes, not its characters: "é" in UTF-8 counts as 2.
  const std::wstring headers = host::wide_text(
      "Content-Type: " + r.content_type + "\r\nContent-Length: " + std::to_string(r.body.size()));
  ComPtr<ICoreWebView2WebResourceResponse> response;
  const HRESULT hr = environment_->CreateWebResourceResponse(
      stream.Get(), r.status, host::wide_text(reason_phrase(r.status)).c_str(), headers.c_str(),
      &response);
  if (FAILED(hr) || !response) return hr;
  return args->put_Response(response.Get());
}

// Only the top frame's navigations come here: anywhere but the app is
// refused before anything of the app is unloaded, and handed on.
HRESULT WebViewHost::on_navigation(ICoreWebView2NavigationStartingEventArgs* args) {
  if (args == nullptr) return S_OK;
  const std::string uri = read_string([&](LPWSTR* v) { return args->get_Uri(v); });
  if (may_show(uri)) return S_OK;
  // Cancelled whether or not a `foreign` callback is set, so the app's page stays where it is.
  args->put_Cancel(TRUE);
  hand_over_foreign(uri);
  return S_OK;
}

// One window only: a new window is never made; another origin's address
// goes to the browser.
HRESULT WebViewHost::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
  if (args == nullptr) return S_OK;
  const std::string uri = read_string([&](LPWSTR* v) { return args->get_Uri(v); });
  // Handled with no window supplied tells the engine to open nothing. An address of the app itself
  // is dropped here and not loaded in the main view either.
  args->put_Handled(TRUE);
  if (!is_app_uri(uri)) hand_over_foreign(uri);
  return S_OK;
}

// The engine reports which document sent the message; only the top frame's
// messages reach this event. The origin passed on is the engine's, and it
// must still be the page now shown.
HRESULT WebViewHost::on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  if (args == nullptr || !events_.message || !web_view_) return S_OK;
  const std::string source = read_string([&](LPWSTR* v) { return args->get_Source(v); });
  const std::string shown = read_string([&](LPWSTR* v) { return web_view_->get_Source(v); });
  // Origins are compared, not whole addresses, so a change of path within the app between sending
  // and arrival doesn't lose the message. The empty test comes first, because two failed reads
  // would look equal.
  if (source.empty() || host::origin_of(source) != host::origin_of(shown)) return S_OK;
  wchar_t* raw = nullptr;
  const HRESULT hr = args->TryGetWebMessageAsString(&raw);
  const CoTaskString body(raw);
  if (FAILED(hr) || raw == nullptr) return S_OK;  // not a string: not ours
  // Stamps the message with the current load, the number answer() later compares.
  PageMessage message{options_.window_label, host::origin_of(source), host::utf8_text(raw), page_};
  try {
    events_.message(message);
  } catch (...) {
  }
  return S_OK;
}

// The app asks for nothing the engine gates: notifications go through the
// host, and the clipboard write it makes needs no permission.
HRESULT WebViewHost::on_permission(ICoreWebView2PermissionRequestedEventArgs* args) {
  // Setting the state here decides the request, so the engine shows no prompt of its own.
  if (args != nullptr) args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
  return S_OK;
}

HRESULT WebViewHost::on_content_loading() {
  // Counted before anything else, so answers for the page before are refused from this point on,
  // including while the app is being brought back.
  ++page_;
  const std::string uri = read_string([&](LPWSTR* v) { return web_view_->get_Source(v); });
  // A page that got in without a navigation to decide on (about:blank):
  // bring the app back.
  if (!may_show(uri)) navigate(std::string(host::kStartUrl));
  return S_OK;
}

HRESULT WebViewHost::on_title() {
  if (!events_.title) return S_OK;
  // A title that can't be read is passed on as an empty string.
  events_.title(read_string([&](LPWSTR* v) { return web_view_->get_DocumentTitle(v); }));
  return S_OK;
}

// The event also comes after a navigation that failed, and its arguments are not looked at, so
// `loaded` means finished and not succeeded. The address passed on is the one the web view shows
// now.
HRESULT WebViewHost::on_completed() {
  if (!events_.loaded) return S_OK;
  events_.loaded(read_string([&](LPWSTR* v) { return web_view_->get_Source(v); }));
  return S_OK;
}

}  // namespace mb::platform::win32
