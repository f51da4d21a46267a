/*
 * Shows notifications as balloons of an icon in the notification area and reports clicks on them
 * through a callback. The icon is added on the first show and reused afterwards, with `added_`
 * recording whether it is thought to be there. A hidden window owned by the object receives both
 * the icon's events and the broadcast sent when the taskbar is created again.
 */
#include "platform/win32/tray_notifier.hpp"

#include <shellapi.h>

#include <cwchar>

#include "core/identity.hpp"
#include "core/text_win32.hpp"

namespace mb::platform::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"MossbrightNotifications";
// Private message number for the icon's events; add_icon registers it and the procedure compares
// against it.
constexpr UINT kCallback = WM_APP + 1;
constexpr UINT kIconId = 1;

// N is taken from the array itself, so the text and its terminator fit whichever field is passed.
template <std::size_t N>
void copy_into(wchar_t (&to)[N], const std::wstring& from) {
  const std::wstring fitted = fit_units(from, N);
  std::wmemcpy(to, fitted.c_str(), fitted.size() + 1);
}

}  // namespace

// `units` counts the terminator too. With room for 5, "abcd" is returned unchanged, while "abcdef"
// keeps 3 characters and becomes "abc…", four units plus the terminator. A single unit has room
// for the terminator alone, so longer text becomes empty.
std::wstring fit_units(const std::wstring& text, std::size_t units) {
  if (units == 0) return {};
  if (text.size() < units) return text;
  std::size_t keep = units >= 2 ? units - 2 : 0;  // room for the ellipsis and the terminator
  // Never keep half of a surrogate pair.
  if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
  return units >= 2 ? text.substr(0, keep) + L"\u2026" : std::wstring();
}

TrayNotifier::TrayNotifier(std::function<void()> on_click) : on_click_(std::move(on_click)) {
  static const ATOM atom = [] {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = &TrayNotifier::procedure;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = kWindowClass;
    return RegisterClassExW(&cls);
  }();
  if (atom == 0) return;
  // A hidden top-level window: the notification area posts its clicks here.
  hwnd_ = CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
  // Stored only after creation, so the procedure finds null for the messages sent before this and
  // uses the default handling.
  if (hwnd_ != nullptr) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // The shell broadcasts this registered message to top-level windows; a message-only window would
  // not receive it.
  taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  const UINT dpi = GetDpiForSystem();
  small_icon_ = make_app_icon(small_icon_size(dpi));
  large_icon_ = make_app_icon(large_icon_size(dpi));
}

TrayNotifier::~TrayNotifier() {
  // The icon goes first, because the shell identifies it by the window handle, which must still be
  // valid.
  remove_icon();
  if (hwnd_ != nullptr) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

void TrayNotifier::remove_icon() {
  if (!added_) return;
  NOTIFYICONDATAW data = base();
  Shell_NotifyIconW(NIM_DELETE, &data);
  added_ = false;
}

// The window and the id together name the icon to the shell, so adding, changing and deleting all
// start from this same pair.
NOTIFYICONDATAW TrayNotifier::base() const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = hwnd_;
  data.uID = kIconId;
  return data;
}

host::Status TrayNotifier::add_icon() {
  if (hwnd_ == nullptr) return host::Error{"the notification window could not be made"};
  NOTIFYICONDATAW data = base();
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  data.uCallbackMessage = kCallback;
  data.hIcon = small_icon_.get();
  copy_into(data.szTip, host::wide_text(host::kProductName));
  if (!Shell_NotifyIconW(NIM_ADD, &data)) {
    // Already there (the shell restarted and kept it): take it as ours.
    if (!Shell_NotifyIconW(NIM_MODIFY, &data)) return host::Error{"the notification area is not available"};
  }
  // The version is chosen after the icon exists. It decides how events are packed into lParam, and
  // the procedure relies on the version 4 layout.
  data.uVersion = NOTIFYICON_VERSION_4;
  Shell_NotifyIconW(NIM_SETVERSION, &data);
  added_ = true;
  return host::ok_status();
}

host::Status TrayNotifier::show(const std::string& title, const std::string& body) {
  if (!added_) {
    // The icon may be missing because this is the first notification or because the taskbar was
    // created again; both cases are repaired here before the balloon is set.
    if (auto added = add_icon(); !added) return added;
  }
  NOTIFYICONDATAW data = base();
  data.uFlags = NIF_INFO;
  // NIIF_USER makes the balloon use the icon given in hBalloonIcon, and NIIF_LARGE_ICON asks for
  // it in the large size.
  data.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON;
  data.hBalloonIcon = large_icon_.get();
  copy_into(data.szInfoTitle, host::wide_text(title));
  // An empty text would take the balloon down instead of showing it.
  copy_into(data.szInfo, body.empty() ? std::wstring(L" ") : host::wide_text(body));
  if (!Shell_NotifyIconW(NIM_MODIFY, &data)) return host::Error{"the notification could not be shown"};
  return host::ok_status();
}

LRESULT CALLBACK TrayNotifier::procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  auto* self = reinterpret_cast<TrayNotifier*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, message, w, l);
  if (message == kCallback) {
    // Version 4: the event is in the low word of lParam.
    switch (LOWORD(l)) {
      // A click on the balloon, and selecting the icon by mouse or keyboard, all lead to the same
      // callback.
      case NIN_BALLOONUSERCLICK:
      case NIN_SELECT:
      case NIN_KEYSELECT:
      case WM_LBUTTONUP:
        // An exception from the callback is swallowed here because it must not unwind into the
        // system code that called the procedure.
        try {
          if (self->on_click_) self->on_click_();
        } catch (...) {
        }
        return 0;
      default:
        return 0;
    }
  }
  if (message == self->taskbar_created_ && self->added_) {
    // Clearing the flag is enough: the next show calls add_icon again.
    self->added_ = false;  // Explorer restarted: the icon is gone, add it again with the next one
    return 0;
  }
  return DefWindowProcW(hwnd, message, w, l);
}

}  // namespace mb::platform::win32
