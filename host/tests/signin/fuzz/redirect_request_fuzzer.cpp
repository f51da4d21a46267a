// Feeds arbitrary bytes to everything that reads outside input during a
// sign-in: the browser's request, the token endpoint's answer, and the
// addresses the endpoint policy reads (a page's links among them). Besides
// "never crashes", it checks the promises the flow relies on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "signin/endpoint_policy.hpp"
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

  // An accepted endpoint is plain: a host of name characters (or a bracketed
  // IPv6 address), a real port, a target from the URL's own path; plain
  // http only on loopback.
  if (const auto endpoint = check_endpoint(bytes); endpoint.ok()) {
    const EndpointInfo& e = endpoint.value();
    require(!e.host.empty() && e.port != 0 && e.target.starts_with('/'));
    require(e.host.find_first_of("@\\ /?#%") == std::string::npos);
    // The host is what follows "://", nothing before it.
    const std::size_t at = bytes.find("://") + 3;
    require(bytes.size() >= at + e.host.size());
    for (std::size_t i = 0; i < e.host.size(); ++i) {
      const char c = bytes[at + i];
      require((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == e.host[i]);
    }
    if (e.loopback_http) {
      require(e.host == "localhost" || e.host == "[::1]" || e.host.starts_with("127."));
    }
  }
  return 0;
}
