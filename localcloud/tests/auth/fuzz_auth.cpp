// libFuzzer entry point for every parser on the sign-in path: the first byte
// picks an endpoint (or the bare JWT verifier, or the form parser), the rest
// is the request body. The only assertion is that nothing crashes, leaks or
// hits undefined behaviour, and that Auth endpoints always answer JSON.
#include "auth/form.hpp"
#include "auth/services.hpp"
#include "common/json_text.hpp"
#include "../../fuzz/json_shapes.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const lc::auth::Services& services() {
  static const lc::auth::Services s = [] {
    lc::auth::AuthOptions options;
    options.clock = [] { return std::int64_t{1'800'000'000}; };
    auto made = lc::auth::makeAuthServices(options);
    if (!made) std::abort();
    return std::move(made).value();
  }();
  return s;
}

constexpr const char* kPaths[] = {
    "/identitytoolkit.googleapis.com/v1/accounts:signInWithIdp",
    "/identitytoolkit.googleapis.com/v1/accounts:lookup",
    "/identitytoolkit.googleapis.com/v1/accounts:delete",
    "/securetoken.googleapis.com/v1/token",
    "/token",
    "/o/oauth2/v2/auth",
    "/o/oauth2/v2/auth",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t pick = selector % 10;
  if (pick == 9) {
    // A JSON body shaped like the Auth endpoints' requests, sent to each.
    lc::fuzz::Shaper shaper(body);
    const std::string shaped = lc::dump(shaper.value());
    for (std::size_t i = 0; i < 4; ++i) {
      lc::http::Request request;
      request.method = "POST";
      request.path = kPaths[i];
      request.body = shaped;
      request.headers = {{"Host", "127.0.0.1:8080"}};
      auto response = services().handle(request);
      if (!response || nlohmann::json::parse(response->body, nullptr, false).is_discarded()) std::abort();
    }
    return 0;
  }
  if (pick == 7) {
    (void)services().verifier->verify(body);
    (void)services().verifier->verify("Bearer " + body);
    return 0;
  }
  if (pick == 8) {
    (void)lc::auth::parseForm(body);
    return 0;
  }
  lc::http::Request request;
  request.method = pick == 5 ? "GET" : "POST";
  request.path = kPaths[pick];
  if (pick == 5) request.query = body; else request.body = body;
  request.headers = {{"Host", "127.0.0.1:8080"}};
  auto response = services().handle(request);
  if (!response) std::abort();
  if (pick <= 3 && nlohmann::json::parse(response->body, nullptr, false).is_discarded()) std::abort();
  return 0;
}
