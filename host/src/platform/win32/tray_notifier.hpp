// Desktop notifications on Windows: a balloon from the app's icon in the
// notification area (Windows 10 and 11 show it as a notification, with the
// app's icon and name). A click on it, or on the icon, calls `on_click`.
// The icon is added with the first notification and removed with this object.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <string>

#include "core/result.hpp"
#include "platform/win32/window_icon.hpp"

namespace mb::platform::win32 {

// The notification area's limits, in UTF-16 units with the terminator.
inline constexpr std::size_t kBalloonTitleUnits = 64;
inline constexpr std::size_t kBalloonTextUnits = 256;

// `text` cut to fit `units` UTF-16 units with its terminator, never inside
// a surrogate pair, with an ellipsis where it was cut.
std::wstring fit_units(const std::wstring& text, std::size_t units);

class TrayNotifier {
 public:
  explicit TrayNotifier(std::function<void()> on_click);
  ~TrayNotifier();
  TrayNotifier(const TrayNotifier&) = delete;
  TrayNotifier& operator=(const TrayNotifier&) = delete;

  host::Status show(const std::string& title, const std::string& body);
  // Takes the icon out of the notification area (the process may end
  // without unwinding, and a dead process's icon lingers there).
  void remove_icon();
  bool icon_shown() const { return added_; }
  // The hidden window the notification area reports to (for tests).
  HWND callback_window() const { return hwnd_; }

 private:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  host::Status add_icon();
  NOTIFYICONDATAW base() const;

  std::function<void()> on_click_;
  HWND hwnd_ = nullptr;
  UINT taskbar_created_ = 0;
  UniqueIcon small_icon_;
  UniqueIcon large_icon_;
  bool added_ = false;
};

}  // namespace mb::platform::win32
