// The main window's table: the one window, created once at start.
#pragma once

#include <string_view>

namespace mb::host {

struct WindowConfig {
  std::string_view label;
  std::string_view title;
  std::string_view initial_page;  // a key-less path resolved against the asset table
  double width;                   // inner size at creation, logical pixels
  double height;
  double min_width;               // minimum inner size; no maximum
  double min_height;
  bool centered;
  bool resizable;
  bool decorations;
  bool visible;
  bool focused;
  bool always_on_top;
  bool fullscreen;
  bool maximized;
};

inline constexpr WindowConfig kMainWindow{
    .label = "main",
    .title = "Mossbright",
    .initial_page = "index.html",
    .width = 1200,
    .height = 800,
    .min_width = 920,
    .min_height = 640,
    .centered = true,
    .resizable = true,
    .decorations = true,
    .visible = true,
    .focused = true,
    .always_on_top = false,
    .fullscreen = false,
    .maximized = false,
};

// Web view settings of the main window.
struct WebViewConfig {
  bool javascript;
  bool zoom_keys;
  bool developer_extras;
  bool private_browsing;
};

inline constexpr WebViewConfig kMainWebView{
    .javascript = true,
    .zoom_keys = false,
    .developer_extras = false,
    .private_browsing = false,
};

}  // namespace mb::host
