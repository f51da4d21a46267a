// The main window on Win32: created once from the window table, sized in
// logical pixels at the monitor's scale, never smaller than the table's
// minimum, centred on the work area, with the app's icon. The web view is
// its only child.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/result.hpp"
#include "core/window_config.hpp"
#include "platform/win32/window_icon.hpp"

namespace mb::platform::win32 {

struct MainWindowEvents {
  std::function<void(const RECT& client)> resized;
  std::function<void()> moved;
  // The window became the active one: its content should take the keys.
  std::function<void()> activated;
  // The student asked to close the window (WM_CLOSE): true lets it close,
  // false keeps it. Unset: it closes.
  std::function<bool()> close_requested;
  // The window is gone (closed by the student or by close()).
  std::function<void()> destroyed;
};

class MainWindow {
 public:
  // `background` (0xRRGGBB) fills the window until its web view paints.
  static host::Result<std::unique_ptr<MainWindow>> create(const host::WindowConfig& config, MainWindowEvents events,
                                                          std::uint32_t background = 0x12161c);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND handle() const { return hwnd_; }
  bool exists() const { return hwnd_ != nullptr; }
  RECT client_bounds() const;

  // The page's title, or the table's when the page has none.
  void show_title(const std::string& title);
  std::string title() const;

  void set_always_on_top(bool on);
  bool always_on_top() const;
  // Restores from minimised, then brings it forward with the keyboard focus.
  void restore_and_focus();
  // Asks to close, as the student does (the close request is asked).
  void close();
  // Closes for good, without asking.
  void close_now();

 private:
  MainWindow(const host::WindowConfig& config, MainWindowEvents events);
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  LRESULT handle_message(UINT message, WPARAM w, LPARAM l);
  void apply_icons(UINT dpi);
  SIZE outer_size(double width, double height, UINT dpi) const;

  host::WindowConfig config_;
  MainWindowEvents events_;
  std::wstring default_title_;
  HWND hwnd_ = nullptr;
  UniqueIcon small_icon_;
  UniqueIcon large_icon_;
  HBRUSH background_ = nullptr;
  bool closing_now_ = false;
};

}  // namespace mb::platform::win32
