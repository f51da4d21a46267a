// COM objects made from lambdas: WebView2 reports every asynchronous
// completion and event through a one-method handler interface
// (`Invoke(sender, args)`). A handler keeps its function alive as long as
// the web view holds it, and never lets an exception unwind into the caller.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <functional>
#include <utility>

#include <wrl/client.h>

namespace mb::platform::win32 {

using Microsoft::WRL::ComPtr;

namespace detail {
template <typename Method>
struct InvokeOf;
template <typename Interface, typename... Args>
struct InvokeOf<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
  using Function = std::function<HRESULT(Args...)>;
  template <typename Base>
  class Handler final : public Base {
   public:
    Handler(const IID& iid, Function fn) : iid_(iid), fn_(std::move(fn)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
      if (out == nullptr) return E_POINTER;
      if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
        *out = static_cast<Base*>(this);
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
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
      try {
        return fn_ ? fn_(args...) : S_OK;
      } catch (...) {
        return E_UNEXPECTED;
      }
    }

   private:
    std::atomic<ULONG> refs_{1};
    IID iid_;
    Function fn_;
  };
};
}  // namespace detail

// A new handler for `Interface` (whose id is `iid`) that calls `fn`.
template <typename Interface, typename Fn>
ComPtr<Interface> make_handler(const IID& iid, Fn fn) {
  using Traits = detail::InvokeOf<decltype(&Interface::Invoke)>;
  using Handler = typename Traits::template Handler<Interface>;
  ComPtr<Interface> out;
  out.Attach(new Handler(iid, typename Traits::Function(std::move(fn))));
  return out;
}

}  // namespace mb::platform::win32
