/*
 * Loads WebView2Loader.dll from a given folder, looks up three of its exports by name, and turns a
 * failed step into text for the user. find() works in a fixed order: load the DLL, resolve the
 * functions, ask for the installed version, compare it with the minimum. It returns an object only
 * when all of these pass. The loaded library is shared, so a factory from environment_factory()
 * still works after the WebView2Runtime it came from is gone.
 */
#include "platform/win32/webview2_runtime.hpp"

#include <cstdio>
#include <utility>

namespace mb::platform::win32 {

using CreateWithOptions = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using GetVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
using CompareVersions = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, int*);

struct WebView2Runtime::Library {
  HMODULE module = nullptr;
  CreateWithOptions create = nullptr;
  GetVersion get_version = nullptr;
  CompareVersions compare = nullptr;
  // Runs when the last shared_ptr lets go, so the pointers above stay callable as long as the
  // struct exists. After a failed load there is nothing to free.
  ~Library() {
    if (module != nullptr) FreeLibrary(module);
  }
};

namespace {

template <typename Fn>
Fn symbol(HMODULE module, const char* name) {
  // The step through void* lets the cast pass without a warning about unrelated function types. An
  // absent export gives null, which find() tests.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::string hresult_text(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  const std::string message = host::error_text(static_cast<DWORD>(hr));
  return message.empty() ? std::string(code) : message + " (" + code + ")";
}

}  // namespace

std::wstring executable_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // A result equal to the buffer size means the path was cut, so only a smaller n is a complete
    // path.
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    // Ends the doubling: 260 grows to 520, 1040 and so on, and the try with 33280 units is the
    // last.
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::string missing_runtime_message(const std::string& detail) {
  return "Mossbright needs the Microsoft Edge WebView2 Runtime to show its window, and " + detail +
         ".\n\nGet the WebView2 Runtime from " + std::string(kRuntimeDownload) +
         " (it is free and installs in a minute), then start Mossbright again.";
}

WebView2Runtime::WebView2Runtime(std::shared_ptr<Library> library, std::string version)
    : library_(std::move(library)), version_(std::move(version)) {}
WebView2Runtime::~WebView2Runtime() = default;
WebView2Runtime::WebView2Runtime(WebView2Runtime&&) noexcept = default;
WebView2Runtime& WebView2Runtime::operator=(WebView2Runtime&&) noexcept = default;

host::Result<WebView2Runtime> WebView2Runtime::find(const std::wstring& folder) {
  auto library = std::make_shared<Library>();
  // A full path, and its dependencies from System32 only: never a DLL that
  // happens to lie in the working folder.
  const std::wstring path = folder + L"\\WebView2Loader.dll";
  library->module = LoadLibraryExW(path.c_str(), nullptr,
                                   LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library->module == nullptr) {
    return host::Error{"Mossbright could not load WebView2Loader.dll from its own folder (" +
                       host::error_text(GetLastError()) + "). Install Mossbright again to repair it."};
  }
  library->create = symbol<CreateWithOptions>(library->module, "CreateCoreWebView2EnvironmentWithOptions");
  library->get_version = symbol<GetVersion>(library->module, "GetAvailableCoreWebView2BrowserVersionString");
  library->compare = symbol<CompareVersions>(library->module, "CompareBrowserVersions");
  if (library->create == nullptr || library->get_version == nullptr || library->compare == nullptr) {
    return host::Error{"The WebView2Loader.dll beside Mossbright is not the one it was built with. "
                       "Install Mossbright again to repair it."};
  }
  wchar_t* raw = nullptr;
  // The null folder asks for the runtime installed on the computer. `version` takes ownership of
  // the string before the checks, so the early returns free it too.
  const HRESULT hr = library->get_version(nullptr, &raw);
  const CoTaskString version(raw);
  if (FAILED(hr) || raw == nullptr) {
    // A null string counts as not installed even when the call succeeded.
    return host::Error{missing_runtime_message(
        hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || raw == nullptr
            ? "it is not installed on this computer"
            : "Windows could not find it: " + hresult_text(hr))};
  }
  int order = 0;
  if (FAILED(library->compare(raw, std::wstring(kMinimumRuntime).c_str(), &order)) || order < 0) {
    return host::Error{missing_runtime_message("the version installed here (" + host::utf8_text(raw) +
                                               ") is too old; it needs " + host::utf8_text(kMinimumRuntime) +
                                               " or newer")};
  }
  return WebView2Runtime(std::move(library), host::utf8_text(raw));
}

CreateEnvironment WebView2Runtime::environment_factory() const {
  // The lambda holds its own reference to the library, which keeps the DLL loaded while a copy of
  // the factory exists.
  return [library = library_](const std::wstring& user_data_folder, ICoreWebView2EnvironmentOptions* options,
                              ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
    return library->create(nullptr, user_data_folder.c_str(), options, done);
  };
}

}  // namespace mb::platform::win32
