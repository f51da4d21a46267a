// The one place the WebView2 SDK's header is included, with what it needs
// before it, and the small helpers for the strings it hands over.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <WebView2.h>

#include <memory>
#include <string>

#include "core/text_win32.hpp"

namespace mb::platform::win32 {

// A string the web view allocated for us (CoTaskMemAlloc), freed on scope exit.
struct CoTaskFree {
  void operator()(wchar_t* p) const { CoTaskMemFree(p); }
};
using CoTaskString = std::unique_ptr<wchar_t, CoTaskFree>;

// Reads a string out-parameter and returns it as UTF-8 ("" when the call failed).
template <typename Getter>
std::string read_string(Getter&& get) {
  wchar_t* raw = nullptr;
  const HRESULT hr = get(&raw);
  const CoTaskString owned(raw);
  if (FAILED(hr) || raw == nullptr) return {};
  return host::utf8_text(raw);
}

// A copy of `text` the caller frees with CoTaskMemFree, as getters must return.
HRESULT co_task_copy(const std::wstring& text, LPWSTR* out);

}  // namespace mb::platform::win32
