/*
 * Plays the browser engine in memory, so that code written against the WebView2 interfaces can be
 * driven by a test. That code enters through the function factory() returns and receives an
 * environment, then a controller, then a web view, whose calls read and write one shared
 * FakeBrowser. Completions do not run inside the call that asks for them: they go through later()
 * and run when settle() or the test's own scheduler gets to them. In the other direction, the test
 * calls FakeBrowser's methods, which build event arguments, invoke the registered handler
 * synchronously and report what it decided.
 */
#include "fake_webview2.hpp"

#include <atomic>
#include <cstring>

#include "core/text_win32.hpp"

namespace mb::test::webview2 {
namespace {

using platform::win32::co_task_copy;

// A double of one interface: what it does not override answers E_NOTIMPL.
template <typename Interface, const IID& kIid>
using Com = platform::win32::ComObject<Interface, kIid, NotImplemented<Interface>>;

template <typename T, typename... Args>
ComPtr<T> make(Args&&... args) {
  return platform::win32::make_com<T>(std::forward<Args>(args)...);
}

HRESULT copy_out(const std::string& text, LPWSTR* out) { return co_task_copy(host::wide_text(text), out); }

HRESULT put(BOOL value, BOOL* out) {
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}

// Stores the handler in the browser's single slot for that event, so a second registration
// replaces the first instead of adding to it. The ComPtr takes a reference, which keeps the
// handler alive after the registering call returns. The token is merely the handler's address.
template <typename Handler>
HRESULT keep(ComPtr<Handler>& slot, Handler* handler, EventRegistrationToken* token) {
  slot = handler;
  if (token != nullptr) token->value = reinterpret_cast<std::int64_t>(handler);
  return S_OK;
}

// Works on the browser's own Settings through a reference, so whatever is put here is at once
// visible to the test. The reference does not keep the browser alive, so this object must not be
// used after the browser is gone.
class FakeSettings final : public Com<ICoreWebView2Settings, IID_ICoreWebView2Settings> {
 public:
  explicit FakeSettings(FakeBrowser::Settings& s) : s_(s) {}
// Expands to the getter and setter of one property: (IsZoomControlEnabled, zoom) yields
// get_IsZoomControlEnabled, which answers a null pointer with E_POINTER through put(), and
// put_IsZoomControlEnabled, which assigns s_.zoom.
#define MB_FAKE_SETTING(Name, field)                                                      \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* v) override { return put(s_.field, v); }   \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL v) override {                                 \
    s_.field = v;                                                                         \
    return S_OK;                                                                          \
  }
  MB_FAKE_SETTING(IsScriptEnabled, script)
  MB_FAKE_SETTING(IsWebMessageEnabled, web_message)
  MB_FAKE_SETTING(AreDefaultScriptDialogsEnabled, dialogs)
  MB_FAKE_SETTING(IsStatusBarEnabled, status_bar)
  MB_FAKE_SETTING(AreDevToolsEnabled, dev_tools)
  MB_FAKE_SETTING(AreDefaultContextMenusEnabled, context_menus)
  MB_FAKE_SETTING(AreHostObjectsAllowed, host_objects)
  MB_FAKE_SETTING(IsZoomControlEnabled, zoom)
  MB_FAKE_SETTING(IsBuiltInErrorPageEnabled, error_page)
#undef MB_FAKE_SETTING
 private:
  FakeBrowser::Settings& s_;
};

class FakeRequest final : public Com<ICoreWebView2WebResourceRequest, IID_ICoreWebView2WebResourceRequest> {
 public:
  explicit FakeRequest(std::string uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* v) override { return copy_out(uri_, v); }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* v) override { return copy_out("GET", v); }

 private:
  std::string uri_;
};

// The fields are public because FakeBrowser::request() casts the interface pointer back to this
// class and reads them directly.
class FakeResponse final : public Com<ICoreWebView2WebResourceResponse, IID_ICoreWebView2WebResourceResponse> {
 public:
  FakeResponse(IStream* content, int status, std::string reason, std::string headers)
      : content(content), status(status), reason(std::move(reason)), headers(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* v) override {
    *v = status;
    return S_OK;
  }
  ComPtr<IStream> content;
  int status;
  std::string reason;
  std::string headers;
};

// Carries one request to the handler and the answer back. `response` stays null unless the handler
// puts one, which is how request() tells an unanswered request from a served one.
class FakeResourceArgs final
    : public Com<ICoreWebView2WebResourceRequestedEventArgs, IID_ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit FakeResourceArgs(std::string uri) : request_(make<FakeRequest>(std::move(uri))) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
    return request_.CopyTo(out);
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** out) override {
    return response.CopyTo(out);
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* r) override {
    response = r;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* c) override {
    *c = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
    return S_OK;
  }
  ComPtr<ICoreWebView2WebResourceResponse> response;

 private:
  ComPtr<ICoreWebView2WebResourceRequest> request_;
};

// `cancel` starts as FALSE, so a handler that leaves it alone lets the navigation go on.
class FakeNavigationArgs final
    : public Com<ICoreWebView2NavigationStartingEventArgs, IID_ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit FakeNavigationArgs(std::string uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* v) override { return copy_out(uri_, v); }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* v) override { return put(cancel, v); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL v) override {
    cancel = v;
    return S_OK;
  }
  BOOL cancel = FALSE;

 private:
  std::string uri_;
};

// `handled` starts as FALSE, so new_window_handled() reports true only after the handler has
// claimed the request.
class FakeNewWindowArgs final
    : public Com<ICoreWebView2NewWindowRequestedEventArgs, IID_ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit FakeNewWindowArgs(std::string uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* v) override { return copy_out(uri_, v); }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* v) override { return put(handled, v); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL v) override {
    handled = v;
    return S_OK;
  }
  BOOL handled = FALSE;

 private:
  std::string uri_;
};

// An absent text stands for a message that is not a string: the string getter then fails, while
// the JSON getter answers an empty object.
class FakeMessageArgs final
    : public Com<ICoreWebView2WebMessageReceivedEventArgs, IID_ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  FakeMessageArgs(std::string source, std::optional<std::string> text)
      : source_(std::move(source)), text_(std::move(text)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* v) override { return copy_out(source_, v); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* v) override { return copy_out(text_.value_or("{}"), v); }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* v) override {
    if (!text_) {
      *v = nullptr;
      return E_INVALIDARG;  // what the runtime answers for a message that is not a string
    }
    return copy_out(*text_, v);
  }

 private:
  std::string source_;
  std::optional<std::string> text_;
};

// `state` starts as DEFAULT, which is therefore what permission() returns when the handler makes
// no decision or none is registered.
class FakePermissionArgs final
    : public Com<ICoreWebView2PermissionRequestedEventArgs, IID_ICoreWebView2PermissionRequestedEventArgs> {
 public:
  FakePermissionArgs(std::string uri, COREWEBVIEW2_PERMISSION_KIND kind) : uri_(std::move(uri)), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* v) override { return copy_out(uri_, v); }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* k) override {
    *k = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* v) override { return put(TRUE, v); }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* s) override {
    *s = state;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE s) override {
    state = s;
    return S_OK;
  }
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;

 private:
  std::string uri_;
  COREWEBVIEW2_PERMISSION_KIND kind_;
};

}  // namespace

// Holds the browser weakly because the browser holds this object in web_view; a strong pointer
// would close a cycle and neither would be freed. Methods therefore lock the pointer before use,
// and most answer E_FAIL once the browser is gone, while AddWebResourceRequestedFilter and
// ExecuteScript then do nothing and still return S_OK.
class FakeWebView final : public Com<ICoreWebView2, IID_ICoreWebView2> {
 public:
  explicit FakeWebView(std::weak_ptr<FakeBrowser> browser) : browser_(std::move(browser)) {}

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    auto b = browser_.lock();
    if (!b) return E_FAIL;
    *out = make<FakeSettings>(b->settings).Detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* v) override {
    auto b = browser_.lock();
    return b ? copy_out(b->source, v) : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* v) override {
    auto b = browser_.lock();
    return b ? copy_out(b->title, v) : E_FAIL;
  }
  // Records the address at once, even if the navigation is cancelled afterwards, and leaves the
  // navigation itself to a later task. Until that task runs, get_Source still answers the previous
  // address.
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    auto b = browser_.lock();
    if (!b) return E_FAIL;
    const std::string text = host::utf8_text(uri);
    b->navigations.push_back(text);
    // The task may sit in the browser's own queue, so it captures the browser weakly; a strong
    // capture there would keep the browser alive through itself.
    b->later([weak = browser_, text] {
      if (auto browser = weak.lock()) browser->navigate_as_engine(text);
    });
    return S_OK;
  }
  // The filter is only recorded: FakeBrowser::request() calls the resource handler for any
  // address, matching or not.
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
    if (auto b = browser_.lock()) b->filters.push_back(host::utf8_text(uri));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override {
    auto b = browser_.lock();
    if (!b) return E_FAIL;
    // The counter makes each id unique within one browser; at 3 it gives "script-3" and moves on
    // to 4.
    const std::string id = "script-" + std::to_string(b->next_script_++);
    b->scripts.push_back({id, host::utf8_text(script), false});
    // The caller's pointer is only borrowed for this call, so a reference is taken for the
    // delivery that follows it. A null handler is allowed here and simply hears nothing.
    ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> handler(done);
    auto deliver = [handler, id] {
      if (handler) handler->Invoke(S_OK, host::wide_text(id).c_str());
    };
    // Held ids stay out of the task queue, so settle() does not deliver them. This lets a test act
    // while a script is registered but its id is still unknown, until release_script_ids() is
    // called.
    if (b->hold_script_ids) {
      b->held_ids_.push_back(deliver);
    } else {
      b->later(deliver);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override {
    auto b = browser_.lock();
    if (!b) return E_FAIL;
    const std::string text = host::utf8_text(id);
    // The entry is marked rather than erased, so the test can still see that the script once
    // existed. An unknown id marks nothing and still succeeds.
    for (auto& s : b->scripts) {
      if (s.id == text) s.removed = true;
    }
    return S_OK;
  }
  // The script is recorded but not run, and the completion handler is never invoked, so code that
  // waits for a result here would wait forever.
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler*) override {
    if (auto b = browser_.lock()) b->executed.push_back(host::utf8_text(script));
    return S_OK;
  }
// Expands to the add_ and remove_ pair of one event. Removing succeeds without clearing the slot,
// so the handler goes on receiving events until another registration replaces it.
#define MB_FAKE_EVENT(Name, Handler, slot)                                                         \
  HRESULT STDMETHODCALLTYPE add_##Name(Handler* h, EventRegistrationToken* t) override {           \
    auto b = browser_.lock();                                                                      \
    return b ? keep(b->slot, h, t) : E_FAIL;                                                       \
  }                                                                                                \
  HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken) override { return S_OK; }
  MB_FAKE_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, on_resource)
  MB_FAKE_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, on_navigation)
  MB_FAKE_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, on_new_window)
  MB_FAKE_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, on_message)
  MB_FAKE_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler, on_permission)
  MB_FAKE_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler, on_content_loading)
  MB_FAKE_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler, on_title)
  MB_FAKE_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler, on_completed)
#undef MB_FAKE_EVENT

 private:
  std::weak_ptr<FakeBrowser> browser_;
};

namespace {

// Keeps no state of its own: bounds, visibility, focus count and the closed flag live in the
// browser, where the test reads them. Once the browser is gone, getters fail with E_FAIL and the
// other calls succeed without effect.
class FakeController final : public Com<ICoreWebView2Controller, IID_ICoreWebView2Controller> {
 public:
  explicit FakeController(std::weak_ptr<FakeBrowser> browser) : browser_(std::move(browser)) {}
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    auto b = browser_.lock();
    return b ? b->web_view.CopyTo(out) : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* v) override {
    auto b = browser_.lock();
    return b ? put(b->visible, v) : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL v) override {
    if (auto b = browser_.lock()) b->visible = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* r) override {
    auto b = browser_.lock();
    if (!b) return E_FAIL;
    *r = b->bounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
    if (auto b = browser_.lock()) b->bounds = r;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    if (auto b = browser_.lock()) ++b->focus_moves;
    return S_OK;
  }
  // Only sets the flag; the web view and the registered handlers stay, so the test can still raise
  // events after closing.
  HRESULT STDMETHODCALLTYPE Close() override {
    if (auto b = browser_.lock()) b->closed = true;
    return S_OK;
  }

 private:
  std::weak_ptr<FakeBrowser> browser_;
};

class FakeEnvironment final : public Com<ICoreWebView2Environment, IID_ICoreWebView2Environment> {
 public:
  explicit FakeEnvironment(std::weak_ptr<FakeBrowser> browser) : browser_(std::move(browser)) {}
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override {
    auto b = browser_.lock();
    if (!b) return E_FAIL;
    b->parent = parent;
    // Takes a reference that lasts until the task has run. Unlike the script handler, this one is
    // invoked without a null check, so `done` must not be null.
    ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler(done);
    auto weak = browser_;
    b->later([weak, handler] {
      // The browser keeps no reference to the controller, so it lives on only if the handler takes
      // its own during Invoke.
      auto controller = make<FakeController>(weak);
      handler->Invoke(S_OK, controller.Get());
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** out) override {
    *out = make<FakeResponse>(content, status, host::utf8_text(reason), host::utf8_text(headers)).Detach();
    return S_OK;
  }

 private:
  std::weak_ptr<FakeBrowser> browser_;
};

// Returns the whole stream, or an empty string for a null one. It rewinds first because whoever
// filled the stream may have left the position at its end, where a read would find nothing. If
// each read fills the buffer, 5000 bytes arrive as 4096 and then 904, and the next read, of 0
// bytes, ends the loop.
std::string read_all(IStream* stream) {
  std::string out;
  if (stream == nullptr) return out;
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  char buffer[4096];
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0) out.append(buffer, got);
  return out;
}

}  // namespace

// With `schedule` set, the test's own scheduler decides when the task runs and settle() never sees
// it; otherwise the task waits in the queue for settle().
void FakeBrowser::later(std::function<void()> task) {
  if (schedule) {
    schedule(std::move(task));
  } else {
    queue_.push_back(std::move(task));
  }
}

// Runs queued tasks in rounds until none are left. Creating an environment takes round one; if its
// handler asks for a controller, that completes in round two, and a Navigate made there runs in
// round three. The limit of 100 rounds ends the loop even when tasks keep queueing new ones.
void FakeBrowser::settle() {
  // Completions may queue more (a controller after an environment).
  for (int round = 0; round < 100 && !queue_.empty(); ++round) {
    // The batch is moved out before it runs because a task may call later(), and growing the
    // vector being walked would invalidate the loop. The clear() gives the moved-from queue a
    // definite empty state.
    auto batch = std::move(queue_);
    queue_.clear();
    for (auto& task : batch) task();
  }
}

void FakeBrowser::release_script_ids() {
  // Moved out first, so a handler that registers another script while ids are still held adds to a
  // fresh list, not to the one being walked.
  auto held = std::move(held_ids_);
  held_ids_.clear();
  for (auto& deliver : held) deliver();
}

// Returns the creation function for the code under test. It holds the browser weakly and fails
// with E_FAIL once that is gone. The browser must be owned by a shared_ptr before this call, or
// weak_from_this() yields an empty pointer and each creation fails.
platform::win32::CreateEnvironment FakeBrowser::factory() {
  return [weak = weak_from_this()](const std::wstring& folder, ICoreWebView2EnvironmentOptions* opts,
                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) -> HRESULT {
    auto self = weak.lock();
    if (!self) return E_FAIL;
    self->user_data_folder = folder;
    self->options = opts;
    ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler(done);
    self->later([weak, handler] {
      auto b = weak.lock();
      if (!b) return;
      // Read when the task runs, not when creation was requested, so a test can still choose the
      // result in between. On failure the handler gets the code and a null environment, and no web
      // view is made.
      if (FAILED(b->environment_result)) {
        handler->Invoke(b->environment_result, nullptr);
        return;
      }
      // The web view is made before the handler hears of the environment, since controllers
      // created from it hand out this same object.
      b->web_view = make<FakeWebView>(weak);
      b->environment = make<FakeEnvironment>(weak);
      handler->Invoke(S_OK, b->environment.Get());
    });
    return S_OK;
  };
}

// Asks the resource handler for `uri` as the engine would and unpacks the answer. Without a
// handler, or when it puts no response, the result is a default Served.
Served FakeBrowser::request(const std::string& uri) {
  Served served;
  if (!on_resource) return served;
  auto args = make<FakeResourceArgs>(uri);
  on_resource->Invoke(web_view.Get(), args.Get());
  if (!args->response) return served;
  // The cast holds only for responses made by FakeEnvironment::CreateWebResourceResponse; a
  // handler must not put any other implementation.
  auto* response = static_cast<FakeResponse*>(args->response.Get());
  served.status = response->status;
  served.reason = response->reason;
  served.headers = response->headers;
  served.body = read_all(response->content.Get());
  return served;
}

// Raises the navigation event and returns the handler's verdict without navigating; with no
// handler nothing is cancelled.
bool FakeBrowser::navigation_cancelled(const std::string& uri) {
  auto args = make<FakeNavigationArgs>(uri);
  if (on_navigation) on_navigation->Invoke(web_view.Get(), args.Get());
  return args->cancel != FALSE;
}

bool FakeBrowser::new_window_handled(const std::string& uri) {
  auto args = make<FakeNewWindowArgs>(uri);
  if (on_new_window) on_new_window->Invoke(web_view.Get(), args.Get());
  return args->handled != FALSE;
}

// Delivers a page message as if sent from `source_uri`; pass nullopt for `text` to send one that
// is not a string.
void FakeBrowser::message(const std::string& source_uri, std::optional<std::string> text) {
  auto args = make<FakeMessageArgs>(source_uri, std::move(text));
  if (on_message) on_message->Invoke(web_view.Get(), args.Get());
}

COREWEBVIEW2_PERMISSION_STATE FakeBrowser::permission(COREWEBVIEW2_PERMISSION_KIND kind, const std::string& uri) {
  auto args = make<FakePermissionArgs>(uri, kind);
  if (on_permission) on_permission->Invoke(web_view.Get(), args.Get());
  return args->state;
}

// Raises the events of a finished navigation in a fixed order. The source changes before
// ContentLoading, so that handler already reads the new address but still the old title; the title
// changes just before its own event. Handlers get null arguments here and must not dereference
// them. Calling this directly skips the NavigationStarting check.
void FakeBrowser::commit(const std::string& uri, const std::string& page_title) {
  source = uri;
  if (on_content_loading) on_content_loading->Invoke(web_view.Get(), nullptr);
  title = page_title;
  if (on_title) on_title->Invoke(web_view.Get(), nullptr);
  if (on_completed) on_completed->Invoke(web_view.Get(), nullptr);
  if (on_loaded) on_loaded();
}

// A cancelled navigation stops here, leaving source and title as they were and raising none of the
// later events.
void FakeBrowser::navigate_as_engine(const std::string& uri) {
  if (!navigation_cancelled(uri)) commit(uri);
}

}  // namespace mb::test::webview2
