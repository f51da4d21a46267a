// Finding the WebView2 Runtime: the SDK's loader DLL, shipped beside the
// executable, is loaded at run time from that folder only, and asked which
// runtime is installed. Every way this can fail ends in a message a student
// can act on, never in a blank window.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/result.hpp"
#include "platform/win32/com_handler.hpp"
#include "platform/win32/webview2_sdk.hpp"

namespace mb::platform::win32 {

// Where a student gets the runtime.
inline constexpr std::string_view kRuntimeDownload = "https://go.microsoft.com/fwlink/p/?LinkId=2124703";
// The oldest runtime that has every interface the host uses.
inline constexpr std::wstring_view kMinimumRuntime = L"110.0.1587.40";

// Starts creating an environment: `done` is called on this thread's message
// loop with the environment or the failure.
using CreateEnvironment = std::function<HRESULT(const std::wstring& user_data_folder,
                                                ICoreWebView2EnvironmentOptions* options,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done)>;

class WebView2Runtime {
 public:
  ~WebView2Runtime();
  WebView2Runtime(WebView2Runtime&&) noexcept;
  WebView2Runtime& operator=(WebView2Runtime&&) noexcept;

  // Loads WebView2Loader.dll from `folder` and checks that a runtime of at
  // least kMinimumRuntime is installed. The error is the text to show.
  static host::Result<WebView2Runtime> find(const std::wstring& folder);

  const std::string& version() const { return version_; }
  CreateEnvironment environment_factory() const;

 private:
  struct Library;
  explicit WebView2Runtime(std::shared_ptr<Library> library, std::string version);
  std::shared_ptr<Library> library_;
  std::string version_;
};

// The text shown when no usable runtime is installed.
std::string missing_runtime_message(const std::string& detail);

// The folder of this executable.
std::wstring executable_folder();

}  // namespace mb::platform::win32
