/*
 * Creates the top-level window and turns its messages into the callbacks of MainWindowEvents. The
 * object's address is stored in the window's user data; the static procedure reads it back and
 * passes each message to handle_message. `hwnd_` is the shared state: it is set once creation
 * succeeds, cleared on WM_DESTROY, and checked by the public methods before they use the window.
 * The object must stay at one address while the window exists, which is why it is made on the heap
 * and cannot be copied.
 */
#include "platform/win32/main_window.hpp"

#include <cmath>

#include "core/text_win32.hpp"

namespace mb::platform::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"MossbrightMainWindow";

// Creation and outer_size both take the style from here, so the frame that is measured is the
// frame the window gets.
DWORD style_of(const host::WindowConfig& c) {
  DWORD style = c.decorations ? WS_OVERLAPPEDWINDOW : WS_POPUP;
  if (!c.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  return style | WS_CLIPCHILDREN;
}

// Logical pixels are defined at 96 DPI: 800 at 144 DPI becomes 800 * 144 / 96 = 1200 physical
// pixels.
int scaled(double logical, UINT dpi) { return static_cast<int>(std::lround(logical * dpi / 96.0)); }

host::Status register_class() {
  // The static local registers the class once per process, as a second registration under the same
  // name would fail. The result is kept, so a failure is not retried either.
  static const ATOM atom = [] {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.style = CS_HREDRAW | CS_VREDRAW;
    cls.lpfnWndProc = DefWindowProcW;  // replaced per window at creation
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.hbrBackground = nullptr;  // each window paints its own (WM_ERASEBKGND)
    cls.lpszClassName = kWindowClass;
    return RegisterClassExW(&cls);
  }();
  if (atom == 0) return host::Error{"cannot register the window class: " + host::last_error_text()};
  return host::ok_status();
}

}  // namespace

MainWindow::MainWindow(const host::WindowConfig& config, MainWindowEvents events)
    : config_(config), events_(std::move(events)), default_title_(host::wide_text(config.title)) {}

// The user data is cleared first, so messages sent during DestroyWindow go to the default handling
// and not to a half-destroyed object. As a result `destroyed` is not called on this path.
MainWindow::~MainWindow() {
  if (hwnd_ != nullptr) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  if (background_ != nullptr) DeleteObject(background_);
}

// Grows the wanted client size by the frame that the style has at this DPI. The result is what
// CreateWindowExW and the minimum tracking size expect, since both measure the whole window.
SIZE MainWindow::outer_size(double width, double height, UINT dpi) const {
  RECT r{0, 0, scaled(width, dpi), scaled(height, dpi)};
  AdjustWindowRectExForDpi(&r, style_of(config_), FALSE, 0, dpi);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

host::Result<std::unique_ptr<MainWindow>> MainWindow::create(const host::WindowConfig& config,
                                                             MainWindowEvents events, std::uint32_t background) {
  if (auto registered = register_class(); !registered) return host::Error{registered.error()};
  std::unique_ptr<MainWindow> window(new MainWindow(config, std::move(events)));
  // RGB stores red in the lowest byte, so the 0xRRGGBB value is taken apart first: 0x12161c gives
  // 0x12, 0x16 and 0x1c.
  window->background_ =
      CreateSolidBrush(RGB((background >> 16) & 0xff, (background >> 8) & 0xff, background & 0xff));

  // Sized for the primary monitor's scale; a move to another monitor
  // rescales it (WM_DPICHANGED).
  const UINT dpi = GetDpiForSystem();
  const SIZE size = window->outer_size(config.width, config.height, dpi);
  // The full screen serves as the area if the work area cannot be read.
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  if (config.centered) {
    // On a work area 1920 wide, a window 1296 wide starts (1920 - 1296) / 2 = 312 from its left
    // edge. A window larger than the area gives a negative margin, which is raised to zero so the
    // title bar stays reachable.
    x = area.left + std::max(0L, (area.right - area.left - size.cx) / 2);
    y = area.top + std::max(0L, (area.bottom - area.top - size.cy) / 2);
  }
  const DWORD ex_style = config.always_on_top ? WS_EX_TOPMOST : 0;
  HWND hwnd = CreateWindowExW(ex_style, kWindowClass, window->default_title_.c_str(), style_of(config), x, y,
                              size.cx, size.cy, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) return host::Error{"cannot create the main window: " + host::last_error_text()};
  window->hwnd_ = hwnd;
  // The object pointer goes in before the procedure is swapped, so the first message that reaches
  // our procedure already finds its object. Messages sent during CreateWindowExW got the default
  // handling.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window.get()));
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainWindow::procedure));
  window->apply_icons(GetDpiForWindow(hwnd));
  if (config.visible) {
    int show = SW_SHOWNORMAL;
    if (config.maximized || config.fullscreen) show = SW_SHOWMAXIMIZED;
    // Showing the window sends messages such as WM_SIZE straight to our procedure, so the
    // callbacks can run before create returns.
    ShowWindow(hwnd, show);
    if (config.focused) SetForegroundWindow(hwnd);
  }
  return window;
}

// WM_SETICON does not hand the icons over to the window, so the members must keep them for as long
// as the window shows them.
void MainWindow::apply_icons(UINT dpi) {
  small_icon_ = make_app_icon(small_icon_size(dpi));
  large_icon_ = make_app_icon(large_icon_size(dpi));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon_.get()));
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large_icon_.get()));
}

LRESULT CALLBACK MainWindow::procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, message, w, l);
  try {
    return self->handle_message(message, w, l);
  } catch (...) {
    return DefWindowProcW(hwnd, message, w, l);  // nothing may unwind into the system
  }
}

LRESULT MainWindow::handle_message(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(l);
      // Recomputed on each request, because the same logical minimum needs more pixels after a
      // move to a denser monitor.
      const SIZE least = outer_size(config_.min_width, config_.min_height, GetDpiForWindow(hwnd_));
      info->ptMinTrackSize = POINT{least.cx, least.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(l);
      // The suggested rectangle is already scaled for the new DPI; the same DPI arrives in wParam
      // and selects the icon sizes.
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      apply_icons(HIWORD(w));
      return 0;
    }
    case WM_SIZE:
      if (events_.resized) events_.resized(client_bounds());
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      if (events_.moved) events_.moved();
      break;
    case WM_ACTIVATE:
      if (LOWORD(w) != WA_INACTIVE && events_.activated) events_.activated();
      break;
    case WM_ERASEBKGND: {
      if (background_ == nullptr) break;
      RECT r{};
      GetClientRect(hwnd_, &r);
      FillRect(reinterpret_cast<HDC>(w), &r, background_);
      // A non-zero result tells the system that the background has been erased.
      return 1;
    }
    case WM_CLOSE:
      if (!closing_now_ && events_.close_requested) {
        // Starts as true so that a callback that throws lets the window close instead of trapping
        // the user in it.
        bool let_close = true;
        try {
          let_close = events_.close_requested();
        } catch (...) {
        }
        if (!let_close) return 0;
      }
      break;  // DefWindowProc destroys the window
    case WM_DESTROY: {
      // Cleared before the callback runs, so methods called from it see no window and the
      // destructor does not destroy it twice.
      hwnd_ = nullptr;
      // The callback is copied because it may delete this MainWindow, and with it `events_`. No
      // member is touched after the call.
      auto destroyed = events_.destroyed;
      if (destroyed) destroyed();
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, w, l);
}

RECT MainWindow::client_bounds() const {
  RECT r{};
  if (hwnd_ != nullptr) GetClientRect(hwnd_, &r);
  return r;
}

void MainWindow::show_title(const std::string& title) {
  if (hwnd_ == nullptr) return;
  const std::wstring text = title.empty() ? default_title_ : host::wide_text(title);
  SetWindowTextW(hwnd_, text.c_str());
}

std::string MainWindow::title() const {
  if (hwnd_ == nullptr) return {};
  // The buffer has room for the terminator that GetWindowTextW writes; the resize then cuts the
  // text to the length really copied. A title of five characters uses a buffer of six.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd_)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd_, text.data(), static_cast<int>(text.size()))));
  return host::utf8_text(text);
}

void MainWindow::set_always_on_top(bool on) {
  if (hwnd_ == nullptr) return;
  SetWindowPos(hwnd_, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool MainWindow::always_on_top() const {
  return hwnd_ != nullptr && (GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

void MainWindow::restore_and_focus() {
  if (hwnd_ == nullptr) return;
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
  // A hidden window stays hidden: the hand-over only brings a shown one back.
  if (!IsWindowVisible(hwnd_)) return;
  SetForegroundWindow(hwnd_);
  SetFocus(hwnd_);
}

void MainWindow::close() {
  // Posted, not sent: the call returns at once, and the close request is asked later from the
  // message loop.
  if (hwnd_ != nullptr) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void MainWindow::close_now() {
  if (hwnd_ == nullptr) return;
  // Set before posting so that WM_CLOSE skips the question. It is not reset, so later close
  // messages skip it too.
  closing_now_ = true;
  PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

}  // namespace mb::platform::win32
