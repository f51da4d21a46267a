// Feeds arbitrary bytes to everything that reads outside input during a
// sign-in: the browser's request and the token endpoint's answer. Besides
// "never crashes", it checks the promises the flow relies on.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "signin/redirect_request.hpp"
#include "signin/token_exchange.hpp"
#include "shared/utf8.hpp"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mb::signin;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string text = mb::utf8::lossy(bytes);
  require(mb::utf8::valid(text));

  for (const std::string_view name : {"code", "state", "error"}) {
    if (const auto value = query_param(bytes, name)) require(mb::utf8::valid(*value));
  }

  // Only a request that carries the state can end the call.
  const RedirectOutcome outcome = classify_request(bytes, "expected-state", 8123);
  const bool ends = outcome.kind == RedirectOutcome::Kind::Authorized || outcome.kind == RedirectOutcome::Kind::Cancelled;
  require(ends ? bytes.find("state=expected-state") != std::string_view::npos : outcome.value.empty());
  (void)request_complete(bytes);

  const auto tokens = parse_token_response(bytes);
  if (tokens.ok()) (void)tokens.value().to_json();
  return 0;
}
