#include "endpoint_policy.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <memory>
#include <optional>
#include <strings.h>

#include "curl_global.hpp"

namespace mb::signin {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const noexcept { curl_free(text); }
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  std::unique_ptr<char, CurlTextDeleter> owned(raw);
  return std::string(raw);
}

bool is_loopback_host(const std::string& host) {
  if (strcasecmp(host.c_str(), "localhost") == 0) return true;
  if (host == "[::1]") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return false;
}

}  // namespace

Result<EndpointInfo> check_endpoint(std::string_view url) {
  ensure_curl_initialised();
  const std::string text(url);
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) return Error{"Out of memory."};
  if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return Error{"The sign-in endpoint is not a valid URL: " + text};
  }
  const auto scheme = url_part(parsed.get(), CURLUPART_SCHEME);
  const auto host = url_part(parsed.get(), CURLUPART_HOST);
  if (!scheme || !host) return Error{"The sign-in endpoint is not a valid URL: " + text};

  if (*scheme == "https") return EndpointInfo{false};
  if (*scheme == "http" && is_loopback_host(*host)) return EndpointInfo{true};
  return Error{"The sign-in endpoint must use https (plain http only on loopback): " + text};
}

}  // namespace mb::signin
