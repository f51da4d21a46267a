/*
 * Sends the token request with libcurl and returns the parsed tokens or an error text.
 * exchange_code checks the endpoint first, since that result decides the allowed protocol and the
 * proxy rule, then sets up a fresh handle and performs the request. collect_body gathers the
 * answer up to the size limit during the transfer. The form and the raw answer are wiped once they
 * have been used.
 */
#include "token_exchange.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "endpoint_policy.hpp"
#include "pkce.hpp"

namespace mb::signin {
namespace {

// curl_global_init is not thread-safe itself, and sign-ins run on workers.
void ensure_curl_initialised() {
  static std::once_flag once;
  // Threads that arrive during the first call wait for it to finish, so none uses libcurl half
  // initialised.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};

struct ResponseBuffer {
  std::string body;
  bool too_large = false;
};

// libcurl's write callback: a C callback, so nothing may throw out of it.
size_t collect_body(char* data, size_t size, size_t count, void* user) noexcept {
  auto* buffer = static_cast<ResponseBuffer*>(user);
  const size_t bytes = size * count;
  // Checked before appending, so the body never exceeds the limit of 1,048,576 bytes: with
  // 1,048,000 held, a piece of 576 still fits and one of 577 stops the transfer.
  if (buffer->body.size() + bytes > kMaxTokenResponseBytes) {
    buffer->too_large = true;
    return 0;  // makes libcurl stop with a write error
  }
  try {
    buffer->body.append(data, bytes);
  } catch (...) {
    // Out of memory also stops the transfer, but too_large stays false, so the caller gets
    // libcurl's own error text.
    return 0;
  }
  return bytes;
}

}  // namespace

Result<GoogleTokens> exchange_code(std::string_view token_url, const TokenRequest& request,
                                   std::chrono::milliseconds timeout) {
  const auto endpoint = check_endpoint(token_url);
  if (!endpoint) return Error{endpoint.error()};

  ensure_curl_initialised();
  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) return Error{"Could not start the token request."};
  CURL* curl = handle.get();

  // libcurl needs a null-terminated string, which a string_view does not promise.
  const std::string url(token_url);
  std::string form = token_form_body(request);
  ResponseBuffer response;
  char error_text[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Limits the handle to the one scheme that the endpoint check settled on.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, endpoint.value().loopback_http ? "http" : "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // The asterisk matches every host, so proxy settings from the environment are not used for
  // loopback.
  if (endpoint.value().loopback_http) curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // we run on worker threads
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  // Makes statuses of 400 and above fail the perform call, so an error page never reaches the JSON
  // parser.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mossbright");
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // libcurl keeps this pointer and does not copy the data, so form must stay unchanged until
  // perform has returned; the wipe comes after it for that reason.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);

  const CURLcode code = curl_easy_perform(curl);
  wipe(form);  // it carried the code, the secret and the verifier
  if (code != CURLE_OK) {
    // Asked first, because libcurl itself would only report a write error here.
    if (response.too_large) return Error{"The token response was too large."};
    return Error{error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code))};
  }
  auto tokens = parse_token_response(response.body);
  // The tokens hold their own copies by now, so clearing the raw answer does not affect them.
  wipe(response.body);
  return tokens;
}

}  // namespace mb::signin
