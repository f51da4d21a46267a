/*
 * Ties a main window, the web view inside it and a tray notifier to one message loop, with a
 * hidden message-only window that brings posted tasks onto the loop's thread. create_window builds
 * the window first and the web view second, since the view needs the window's handle; run then
 * pumps messages until the window is destroyed. Window and page events arrive as lambdas that test
 * their target before use, because parts may not exist yet or may be gone already. Callbacks from
 * questions and notifications go through the task queue, so they run from the loop and not inside
 * the call that asked.
 */
#include "platform/win32/win32_shell.hpp"

#include <filesystem>

#include "core/identity.hpp"
#include "core/text_win32.hpp"
#include "platform/default_browser.hpp"
#include "platform/win32/question_dialog.hpp"

namespace mb::platform::win32 {
namespace {

constexpr wchar_t kTaskClass[] = L"MossbrightTasks";
// WM_APP and above is the range Windows leaves to applications, so this number cannot clash with a
// system message.
constexpr UINT kRunTasks = WM_APP + 1;

}  // namespace

// The notifier's callback reads label_ when it runs, so it works although label_ is still empty
// here. The static atom registers the window class once per process, and further shells reuse it.
// A failure leaves task_window_ null, which create_window reports later.
Win32Shell::Win32Shell(CreateEnvironment create)
    : create_environment_(std::move(create)), notifier_([this] { restore_and_focus(label_); }) {
  static const ATOM atom = [] {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = &Win32Shell::task_procedure;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = kTaskClass;
    return RegisterClassExW(&cls);
  }();
  if (atom != 0) {
    // Message-only: it wakes the loop for posted tasks and is never shown.
    task_window_ = CreateWindowExW(0, kTaskClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    // Until this is set, the messages sent during creation find a null pointer and go to
    // DefWindowProcW.
    if (task_window_ != nullptr) SetWindowLongPtrW(task_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
}

// The view goes before the window that holds it. Both are reset here, while notifier_ is still
// alive, because the window's destroyed handler uses it; plain member destruction would take
// notifier_ first. Clearing the user data keeps messages sent by DestroyWindow away from a shell
// that is half gone.
Win32Shell::~Win32Shell() {
  web_view_.reset();
  window_.reset();
  if (task_window_ != nullptr) {
    SetWindowLongPtrW(task_window_, GWLP_USERDATA, 0);
    DestroyWindow(task_window_);
  }
}

// A success here means the window exists and the web view was told to start. A start that fails
// later is reported through the failed event, which stores failure_ for run() to return.
host::Status Win32Shell::create_window(const WindowSetup& setup) {
  if (window_) return host::Error{"the main window exists already"};
  if (task_window_ == nullptr) return host::Error{"cannot create the task window: " + host::last_error_text()};
  label_ = std::string(setup.window.label);
  MainWindowEvents events{
      .resized = [this](const RECT& client) { if (web_view_) web_view_->resize(client); },
      .moved = [this] { if (web_view_) web_view_->parent_moved(); },
      .activated = [this] { if (web_view_) web_view_->focus(); },
      .close_requested = [this] { return close_handler_ ? close_handler_() : true; },
      .destroyed =
          [this] {
            // The view is dropped here, but window_ keeps its object, so the rest of the class has
            // to ask exists() as well.
            web_view_.reset();
            notifier_.remove_icon();
            // A quit message posted with no loop running would stay queued and end the next loop
            // at once.
            if (running_) PostQuitMessage(0);
          },
  };
  auto window = MainWindow::create(setup.window, std::move(events), setup.background);
  if (!window) return host::Error{window.error()};
  window_ = std::move(window).value();

  WebViewOptions options{
      .window_label = label_,
      // The profile (local storage, indexed storage, cookies) lives in the
      // per-user data folder, the same on every launch.
      .user_data_folder = (setup.folders.data / "WebView2").wstring(),
      .javascript = setup.web_view.javascript,
      .developer_tools = setup.web_view.developer_extras,
      .background = setup.background,
      .startup_scripts = {},
  };
  if (!setup.page_world_script.empty()) options.startup_scripts.push_back(setup.page_world_script);
  WebViewEvents web_events{
      .serve = [this](std::string_view path) {
        return scheme_handler_ ? scheme_handler_(path) : assets::Response{404, "text/plain; charset=utf-8", "Not found"};
      },
      .message = [this](const PageMessage& m) { if (message_handler_) message_handler_(m); },
      .foreign = [this](const std::string& url) { if (foreign_handler_) foreign_handler_(url); },
      .title = [this](const std::string& title) { if (window_) window_->show_title(title); },
      .loaded = {},
      .failed =
          [this](const std::string& error) {
            // The loop ends and run() reports it; the host then stops with it.
            failure_ = "the window's web view could not be started: " + error;
            if (window_) window_->close();
          },
  };
  // Stored before start(), so an event raised during the start already finds web_view_ set.
  web_view_ = std::make_unique<WebViewHost>(window_->handle(), std::move(options), std::move(web_events));
  web_view_->start(create_environment_);
  return host::ok_status();
}

void Win32Shell::set_host_info_script(const std::string& script) {
  if (web_view_) web_view_->set_host_info_script(script);
}

void Win32Shell::load(const std::string& url) {
  if (web_view_) web_view_->navigate(url);
}

void Win32Shell::answer_page(std::string_view window_label, std::uint64_t page, std::string script) {
  if (window_label != label_ || !web_view_) return;
  web_view_->answer(page, script);
}

// The gate for the window calls below: the object can outlast its native window, and a label other
// than label_ counts as not found.
bool Win32Shell::has_window(std::string_view label) const { return window_ && window_->exists() && label == label_; }

host::Status Win32Shell::set_always_on_top(std::string_view label, bool value) {
  if (!has_window(label)) return host::Error{"window not found: " + std::string(label)};
  window_->set_always_on_top(value);
  return host::ok_status();
}

host::Result<bool> Win32Shell::is_always_on_top(std::string_view label) const {
  if (!has_window(label)) return host::Error{"window not found: " + std::string(label)};
  return window_->always_on_top();
}

void Win32Shell::restore_and_focus(std::string_view label) {
  if (!has_window(label)) return;
  window_->restore_and_focus();
}

// The notification is shown at once, but its result is posted, so done never runs before this call
// returns.
void Win32Shell::show_notification(const std::string& title, const std::string& body,
                                   std::function<void(host::Status)> done) {
  host::Status shown = notifier_.show(title, body);
  if (done) post([done = std::move(done), shown = std::move(shown)] { done(shown); });
}

// One question at a time. A second call brings the open dialog to the front, if there is one, and
// returns without keeping its own question or done.
void Win32Shell::ask(const Question& question, std::function<void(std::size_t)> done) {
  if (asked_) {
    if (asked_->dialog != nullptr) SetForegroundWindow(asked_->dialog);
    return;
  }
  // Set before the task is posted, so a second ask is turned away even while the dialog is still
  // waiting its turn. A null dialog marks that stage.
  asked_ = Asked{question, nullptr};
  // Shown from the loop, not from inside the message that asked (WM_CLOSE):
  // the dialog's own loop then runs with nothing of ours half done.
  post([this, done = std::move(done)] {
    const HWND owner = window_ && window_->exists() ? window_->handle() : nullptr;
    // With no window left to own the dialog, the question counts as cancelled.
    std::size_t index = asked_->question.cancel_button;
    if (owner != nullptr) index = show_question(owner, asked_->question, &asked_->dialog);
    // Cleared before done runs, so done may ask the next question.
    asked_.reset();
    if (done) done(index);
  });
}

std::optional<Question> Win32Shell::shown_question() const {
  if (!asked_ || asked_->dialog == nullptr) return std::nullopt;
  return asked_->question;
}

// With two buttons, 0 and 1 are pressed and 2 returns false, as does any index while no dialog is
// up.
bool Win32Shell::answer_question(std::size_t index) {
  if (!asked_ || asked_->dialog == nullptr || index >= asked_->question.buttons.size()) return false;
  return press_question_button(asked_->dialog, index);
}

void Win32Shell::quit() {
  if (window_) window_->close_now();
}

host::Status Win32Shell::open_url(const std::string& url) { return open_in_default_browser(url); }

// At most one wake message is pending: three posts before the loop wakes queue three tasks and
// send one message. If PostMessageW fails, the flag stays false and the next post tries again.
void Win32Shell::post(std::function<void()> task) {
  std::lock_guard lock(tasks_mutex_);
  tasks_.push_back(std::move(task));
  if (!wake_posted_ && task_window_ != nullptr) {
    wake_posted_ = PostMessageW(task_window_, kRunTasks, 0, 0) != FALSE;
  }
}

void Win32Shell::run_posted_tasks() {
  {
    std::lock_guard lock(tasks_mutex_);
    wake_posted_ = false;  // the message that woke the loop is used up
  }
  for (;;) {
    // Moved out and run with the mutex released, because a task may call post(), which locks the
    // same mutex. With A and B queued, A is taken and a new wake is sent for B. If A opens a
    // dialog, the dialog's loop delivers that wake and B runs in a nested call; otherwise this
    // loop runs B and the late wake finds the queue empty.
    std::function<void()> task;
    {
      std::lock_guard lock(tasks_mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
      // One at a time: a task may run a loop of its own (a dialog waiting
      // for the student), and the tasks behind it must still run meanwhile.
      if (!tasks_.empty() && !wake_posted_ && task_window_ != nullptr) {
        wake_posted_ = PostMessageW(task_window_, kRunTasks, 0, 0) != FALSE;
      }
    }
    try {
      task();
    } catch (...) {
      // Nothing may unwind through the message loop.
    }
  }
}

LRESULT CALLBACK Win32Shell::task_procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  auto* self = reinterpret_cast<Win32Shell*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self != nullptr && message == kRunTasks) {
    self->run_posted_tasks();
    return 0;
  }
  return DefWindowProcW(hwnd, message, w, l);
}

host::Status Win32Shell::run() {
  if (!window_ || !window_->exists()) return host::Error{"there is no window to run"};
  running_ = true;
  MSG message;
  BOOL got = 0;
  // GetMessageW has three outcomes: positive for a message, 0 for WM_QUIT and -1 for an error, so
  // testing for non-zero would loop on errors.
  while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  running_ = false;
  if (got < 0) return host::Error{"the message loop failed: " + host::last_error_text()};
  if (!failure_.empty()) return host::Error{failure_};
  return host::ok_status();
}

}  // namespace mb::platform::win32

namespace mb::platform {

// Has no owner window, so it works before one exists, and it blocks until the box is dismissed.
void report_fatal(const std::string& message) {
  const std::wstring text = host::wide_text(message);
  const std::wstring title = host::wide_text(host::kProductName);
  MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace mb::platform
