/*
 * Finds the local application data folder, builds the product's folder and its two subfolders
 * under it, and makes them private from the outside in. The first failure ends the work and its
 * message is passed on.
 */
#include "core/user_folders.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <memory>
#include <optional>
#include <string>

#include "core/identity.hpp"
#include "core/private_dir.hpp"

namespace mb::host {
namespace {

struct CoTaskMemFreeDeleter {
  void operator()(wchar_t* memory) const noexcept { CoTaskMemFree(memory); }
};

// %LOCALAPPDATA% when it names a folder (so it can be pointed elsewhere, as
// the tests do), else the shell's own answer.
std::optional<std::filesystem::path> local_app_data() {
  // The size includes the terminating null, so 0 means unset and 1 means empty.
  const DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
  if (size > 1) {
    std::wstring value(size, L'\0');
    // On success the second call returns the length without the null, so resize trims the
    // terminator from the path.
    value.resize(GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), size));
    const std::filesystem::path path(value);
    if (path.is_absolute()) return path;
  }
  wchar_t* raw = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &raw);
  // Takes ownership before the result is checked, since the shell's buffer is to be freed on
  // failure as well.
  const std::unique_ptr<wchar_t, CoTaskMemFreeDeleter> owned(raw);
  if (FAILED(found) || raw == nullptr) return std::nullopt;
  return std::filesystem::path(raw);
}

}  // namespace

Result<Folders> user_folders() {
  const auto base = local_app_data();
  if (!base) return Error{"cannot find the local application data folder"};
  const std::filesystem::path product = *base / std::string(kProductName);
  Folders f{product / "data", product / "cache"};
  // The product folder must come first: otherwise it would be made as a mere parent of "data",
  // without the private access list.
  for (const auto& dir : {product, f.data, f.cache}) {
    if (auto made = ensure_private_dir(dir); !made) return Error{made.error()};
  }
  return f;
}

}  // namespace mb::host
