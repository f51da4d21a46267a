// The options the web view's environment is created with: the browser
// arguments that keep a hidden page's timers on time, and the app's own
// scheme registered as secure, with an authority ("mossbright://app/…"),
// so its pages have the same origin on every launch. The SDK ships no
// C++ implementation of these COM classes for our compiler; these are ours.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/com_handler.hpp"
#include "platform/win32/webview2_sdk.hpp"

namespace mb::platform::win32 {

struct EnvironmentSettings {
  std::wstring browser_arguments;
  std::wstring scheme;                        // without "://"
  std::vector<std::wstring> allowed_origins;  // origins that may request the scheme
  bool extensions = false;
};

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(const EnvironmentSettings& settings);

}  // namespace mb::platform::win32
