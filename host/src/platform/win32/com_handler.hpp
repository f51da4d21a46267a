// COM objects made from lambdas: WebView2 reports every asynchronous
// completion and event through a one-method handler interface
// (`Invoke(sender, args)`). A handler keeps its function alive as long as
// the web view holds it, and never lets an exception unwind into the caller.
#pragma once

#include <functional>
#include <utility>

#include "platform/win32/com_object.hpp"

namespace mb::platform::win32 {

namespace detail {
template <typename Method>
struct InvokeOf;
template <typename Interface, typename... Args>
struct InvokeOf<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
  using Function = std::function<HRESULT(Args...)>;
  template <const IID& kIid>
  class Handler final : public ComObject<Interface, kIid> {
   public:
    explicit Handler(Function fn) : fn_(std::move(fn)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
      try {
        return fn_ ? fn_(args...) : S_OK;
      } catch (...) {
        return E_UNEXPECTED;
      }
    }

   private:
    Function fn_;
  };
};
}  // namespace detail

// A new handler for `Interface` (whose id is `kIid`) that calls `fn`.
template <typename Interface, const IID& kIid, typename Fn>
ComPtr<Interface> make_handler(Fn fn) {
  using Traits = detail::InvokeOf<decltype(&Interface::Invoke)>;
  using Handler = typename Traits::template Handler<kIid>;
  ComPtr<Interface> out;
  out.Attach(new Handler(typename Traits::Function(std::move(fn))));
  return out;
}

}  // namespace mb::platform::win32
