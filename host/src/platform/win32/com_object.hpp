// Reference counting and QueryInterface for our own COM objects of one
// interface: the web view's event handlers, the scheme registration, and
// the test double's objects. Created with a count of one; `Base` is the
// interface itself unless a class of defaults for it stands between.
#pragma once

#include <unknwn.h>
#include <windows.h>

#include <atomic>
#include <utility>

#include <wrl/client.h>

namespace mb::platform::win32 {

using Microsoft::WRL::ComPtr;

template <typename Interface, const IID& kIid, typename Base = Interface>
class ComObject : public Base {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kIid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

// A new object of class `T`, owned by the pointer returned.
template <typename T, typename... Args>
ComPtr<T> make_com(Args&&... args) {
  ComPtr<T> out;
  out.Attach(new T(std::forward<Args>(args)...));
  return out;
}

}  // namespace mb::platform::win32
