#include "platform/default_browser.hpp"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>

#include "core/text_win32.hpp"

namespace mb::platform {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// ShellExecuteW may hand the address to a handler that uses COM, so the
// calling thread joins an apartment for the call (unless it already has
// one, of whatever kind).
class ComApartment {
 public:
  ComApartment() : joined_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComApartment() {
    if (joined_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool joined_;
};

}  // namespace

host::Status open_in_default_browser(std::string_view url) {
  if (!starts_with_ignoring_case(url, "https://") && !starts_with_ignoring_case(url, "http://")) {
    return host::Error{"not a web address: " + std::string(url.substr(0, 200))};
  }
  const ComApartment apartment;
  const std::wstring wide = host::wide_text(url);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = wide.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return host::Error{"could not open the browser: " + host::last_error_text()};
  return host::ok_status();
}

}  // namespace mb::platform
