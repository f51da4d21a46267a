// The application's shell on Windows: the installed WebView2 Runtime, found
// through the loader DLL beside the executable. Without a usable runtime the
// host stops with a message that says how to get one.
#include "platform/win32/webview2_runtime.hpp"
#include "platform/win32/win32_shell.hpp"

namespace mb::platform {

host::Result<std::unique_ptr<Shell>> create_shell(int*, char***) {
  // The web view lives in a single-threaded apartment on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(com)) return host::Error{"cannot start COM on the main thread"};
  auto runtime = win32::WebView2Runtime::find(win32::executable_folder());
  if (!runtime) return host::Error{runtime.error()};
  return std::unique_ptr<Shell>(std::make_unique<win32::Win32Shell>(runtime.value().environment_factory()));
}

}  // namespace mb::platform
