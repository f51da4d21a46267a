/*
 * Builds the COM options object that WebView2 reads while it creates an environment. The settings
 * are copied into it at construction; the runtime then asks for the interfaces it knows through
 * QueryInterface and calls their getters. A non-empty scheme also yields one registration object,
 * which is handed out through the fourth options interface. Strings and arrays leave by the COM
 * convention: each is a fresh CoTaskMemAlloc block that the caller frees, while the members stay
 * owned here.
 */
#include "platform/win32/environment_options.hpp"

#include <atomic>
#include <cstring>

namespace mb::platform::win32 {

// Gives the caller its own copy of `text`, to be released with CoTaskMemFree. `*out` is written
// only on success, so a caller cleaning up after a failure must not read it. An empty string still
// yields an allocated block holding just the terminator, not null.
HRESULT co_task_copy(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  // Counts bytes, not characters, and includes the terminator: three characters with a two-byte
  // wchar_t need (3 + 1) * 2 = 8 bytes.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
  if (copy == nullptr) return E_OUTOFMEMORY;
  std::memcpy(copy, text.c_str(), bytes);
  *out = copy;
  return S_OK;
}

namespace {

// Describes one scheme to the runtime. Counting and QueryInterface come from ComObject; this class
// only holds the values and copies them out on request.
class SchemeRegistration final : public ComObject<ICoreWebView2CustomSchemeRegistration,
                                                  IID_ICoreWebView2CustomSchemeRegistration> {
 public:
  SchemeRegistration(std::wstring scheme, std::vector<std::wstring> origins)
      : scheme_(std::move(scheme)), origins_(std::move(origins)) {}

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* value) override {
    return co_task_copy(scheme_, value);
  }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override {
    return put_bool(secure_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override {
    secure_ = value;
    return S_OK;
  }
  // Returns an array of separately allocated strings, so the caller frees each string and then the
  // array. Both outputs are cleared first and set again only once every copy exists, so a failure
  // leaves zero and null instead of a half-filled list.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (count == nullptr || origins == nullptr) return E_POINTER;
    *count = 0;
    *origins = nullptr;
    // With no origins the answer is success with a count of zero and a null array; nothing is
    // allocated.
    if (origins_.empty()) return S_OK;
    auto* list = static_cast<LPWSTR*>(CoTaskMemAlloc(origins_.size() * sizeof(LPWSTR)));
    if (list == nullptr) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < origins_.size(); ++i) {
      // On failure at index i only entries 0 to i - 1 hold strings, because co_task_copy leaves
      // its output untouched when it fails. If the third copy fails, entries 0 and 1 are freed,
      // then the array itself.
      if (FAILED(co_task_copy(origins_[i], &list[i]))) {
        for (std::size_t j = 0; j < i; ++j) CoTaskMemFree(list[j]);
        CoTaskMemFree(list);
        return E_OUTOFMEMORY;
      }
    }
    *count = static_cast<UINT32>(origins_.size());
    *origins = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
    // A null array is accepted only together with a count of zero, which empties the list.
    if (count > 0 && origins == nullptr) return E_POINTER;
    // Replaces the whole list and copies the characters into our own strings, so the caller's
    // array need not outlive the call.
    origins_.assign(origins, origins + count);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override {
    return put_bool(authority_, value);
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override {
    authority_ = value;
    return S_OK;
  }

 private:
  static HRESULT put_bool(BOOL from, BOOL* to) {
    if (to == nullptr) return E_POINTER;
    *to = from;
    return S_OK;
  }
  std::wstring scheme_;
  std::vector<std::wstring> origins_;
  BOOL secure_ = TRUE;
  BOOL authority_ = TRUE;
};

// One object behind five interfaces that do not derive from each other. Each base has its own
// vtable pointer inside the object, so the address handed out depends on the interface asked for.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions,
                                 public ICoreWebView2EnvironmentOptions2,
                                 public ICoreWebView2EnvironmentOptions3,
                                 public ICoreWebView2EnvironmentOptions4,
                                 public ICoreWebView2EnvironmentOptions6 {
 public:
  explicit EnvironmentOptions(const EnvironmentSettings& s)
      : arguments_(s.browser_arguments), extensions_(s.extensions ? TRUE : FALSE) {
    // Without a scheme `schemes_` stays null, and GetCustomSchemeRegistrations then reports none.
    if (!s.scheme.empty()) {
      schemes_ = make_com<SchemeRegistration>(s.scheme, s.allowed_origins);
    }
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // IUnknown must give the same pointer on every query, since COM compares those pointers to
    // tell whether two interfaces belong to one object. The cast through the first interface fixes
    // that choice. A new interface needs both a base class and a branch here.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    } else if (IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions2)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions2*>(this);
    } else if (IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions3)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions3*>(this);
    } else if (IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions4)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
    } else if (IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions6)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions6*>(this);
    } else {
      return E_NOINTERFACE;
    }
    // The pointer returned carries a reference of its own, which the caller releases.
    AddRef();
    return S_OK;
  }
  // One count for all its interfaces.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local because no member may be read once the object has deleted
    // itself.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // Options: our browser arguments; language and version left to the runtime.
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return co_task_copy(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    // Null is stored as an empty string, because building a std::wstring from a null pointer is
    // not allowed.
    arguments_ = value != nullptr ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    return co_task_copy(language_, value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    language_ = value != nullptr ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return co_task_copy(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    target_version_ = value != nullptr ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
    return read(FALSE, value);
  }
  // Accepts the call but keeps nothing: the getter goes on answering FALSE.
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override {
    return S_OK;
  }

  // Options2: another program may not share our profile folder.
  HRESULT STDMETHODCALLTYPE get_ExclusiveUserDataFolderAccess(BOOL* value) override {
    return read(TRUE, value);
  }
  // The value is dropped here as well, so the getter still answers TRUE after a successful put.
  HRESULT STDMETHODCALLTYPE put_ExclusiveUserDataFolderAccess(BOOL) override { return S_OK; }

  // Options3: crash reports go to the system's own reporting.
  HRESULT STDMETHODCALLTYPE get_IsCustomCrashReportingEnabled(BOOL* value) override {
    return read(FALSE, value);
  }
  HRESULT STDMETHODCALLTYPE put_IsCustomCrashReportingEnabled(BOOL) override { return S_OK; }

  // Options4: the app's scheme.
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, ICoreWebView2CustomSchemeRegistration*** out) override {
    if (count == nullptr || out == nullptr) return E_POINTER;
    *count = 0;
    *out = nullptr;
    if (!schemes_) return S_OK;
    auto* list = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (list == nullptr) return E_OUTOFMEMORY;
    // The caller gets a reference of its own to the registration, besides the one `schemes_`
    // holds. It is taken only after the allocation has succeeded, so the failure path has nothing
    // to release.
    schemes_->AddRef();
    list[0] = schemes_.Get();
    *count = 1;
    *out = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
    return E_NOTIMPL;  // fixed at construction
  }

  // Options6: no browser extensions.
  HRESULT STDMETHODCALLTYPE get_AreBrowserExtensionsEnabled(BOOL* value) override {
    return read(extensions_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AreBrowserExtensionsEnabled(BOOL value) override {
    extensions_ = value;
    return S_OK;
  }

 private:
  static HRESULT read(BOOL from, BOOL* to) {
    if (to == nullptr) return E_POINTER;
    *to = from;
    return S_OK;
  }
  std::wstring arguments_;
  std::wstring language_;
  std::wstring target_version_;
  BOOL extensions_;
  ComPtr<ICoreWebView2CustomSchemeRegistration> schemes_;
  // Starts at one for the creator; make_com attaches that first reference without adding another.
  std::atomic<ULONG> refs_{1};
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(
    const EnvironmentSettings& settings) {
  // The temporary pointer to the concrete class converts to the interface pointer, which then
  // keeps the object alive for the caller.
  return make_com<EnvironmentOptions>(settings);
}

}  // namespace mb::platform::win32
