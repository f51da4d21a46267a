#include "token_exchange.hpp"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <optional>

#include "core/text_win32.hpp"
#include "endpoint_policy.hpp"
#include "pkce.hpp"

namespace mb::signin {
namespace {

using Clock = std::chrono::steady_clock;

// A WinHTTP handle (session, connection or request), closed when it goes.
class Internet {
 public:
  explicit Internet(HINTERNET handle) : handle_(handle) {}
  ~Internet() {
    if (handle_ != nullptr) WinHttpCloseHandle(handle_);
  }
  Internet(const Internet&) = delete;
  Internet& operator=(const Internet&) = delete;
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_;
};

// WinHTTP's message for its own error codes, the system's for the rest.
std::string winhttp_error(DWORD code) {
  if (code == ERROR_WINHTTP_TIMEOUT) return "The token request timed out.";
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
    return host::error_text(code, GetModuleHandleW(L"winhttp.dll"));
  }
  return host::error_text(code);
}

std::string last_winhttp_error() { return winhttp_error(GetLastError()); }

// WinHTTP's time-outs count per step; each step gets what is left of the
// whole request's time, so a slow trickle cannot stretch it.
bool limit_to(HINTERNET request, Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) {
    SetLastError(ERROR_WINHTTP_TIMEOUT);
    return false;
  }
  const int ms = static_cast<int>(std::min<long long>(left, 0x7FFFFFFF));
  DWORD value = static_cast<DWORD>(ms);
  return WinHttpSetTimeouts(request, ms, ms, ms, ms) &&
         WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &value, sizeof value);
}

Internet open_session(bool loopback) {
  // Loopback goes straight to the local cloud; anything else through the
  // system's proxy settings (the automatic kind needs Windows 8.1).
  if (loopback) {
    return Internet(WinHttpOpen(L"Mossbright", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0));
  }
  HINTERNET session = WinHttpOpen(L"Mossbright", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
  if (session == nullptr) {
    session = WinHttpOpen(L"Mossbright", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
  }
  return Internet(session);
}

// The answer's body, or the error that ended the request.
Result<std::string> post_form(const EndpointInfo& endpoint, std::string& form, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const Internet session = open_session(endpoint.loopback_http);
  if (!session) return Error{last_winhttp_error()};
  // The parts the policy read, not the URL text read again.
  std::string server = endpoint.host;
  if (server.starts_with('[')) server = server.substr(1, server.size() - 2);  // an IPv6 address
  const Internet connection(WinHttpConnect(session.get(), host::wide_text(server).c_str(), endpoint.port, 0));
  if (!connection) return Error{last_winhttp_error()};
  const Internet request(WinHttpOpenRequest(connection.get(), L"POST", host::wide_text(endpoint.target).c_str(),
                                            nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                            endpoint.loopback_http ? 0 : WINHTTP_FLAG_SECURE));
  if (!request) return Error{last_winhttp_error()};

  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never)) {
    return Error{last_winhttp_error()};
  }
  // Certificates are checked by default; nothing here turns that off.
  static constexpr wchar_t kHeaders[] = L"Content-Type: application/x-www-form-urlencoded\r\n";
  if (!limit_to(request.get(), deadline) ||
      !WinHttpSendRequest(request.get(), kHeaders, static_cast<DWORD>(-1L), form.data(),
                          static_cast<DWORD>(form.size()), static_cast<DWORD>(form.size()), 0) ||
      !limit_to(request.get(), deadline) || !WinHttpReceiveResponse(request.get(), nullptr)) {
    return Error{last_winhttp_error()};
  }

  DWORD status = 0;
  DWORD status_size = sizeof status;
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size, WINHTTP_NO_HEADER_INDEX)) {
    return Error{last_winhttp_error()};
  }
  if (status >= 400) return Error{http_status_error(static_cast<long>(status))};

  // What has arrived, step by step: a read asked for more than that would
  // wait for all of it, however slowly it came.
  std::string body;
  char chunk[8192];
  for (;;) {
    DWORD available = 0;
    DWORD got = 0;
    if (!limit_to(request.get(), deadline) || !WinHttpQueryDataAvailable(request.get(), &available) ||
        (available > 0 && !WinHttpReadData(request.get(), chunk, std::min<DWORD>(available, sizeof chunk), &got))) {
      const std::string why = last_winhttp_error();
      wipe(body);
      return Error{why};
    }
    if (available == 0 || got == 0) break;
    if (body.size() + got > kMaxTokenResponseBytes) {
      wipe(body);
      return Error{"The token response was too large."};
    }
    body.append(chunk, got);
  }
  return body;
}

}  // namespace

Result<GoogleTokens> exchange_code(std::string_view token_url, const TokenRequest& request,
                                   std::chrono::milliseconds timeout) {
  const auto endpoint = check_endpoint(token_url);
  if (!endpoint) return Error{endpoint.error()};
  std::string form = token_form_body(request);
  auto body = post_form(endpoint.value(), form, timeout);
  wipe(form);  // it carried the code, the secret and the verifier
  if (!body) return Error{body.error()};
  auto tokens = parse_token_response(body.value());
  wipe(body.value());
  return tokens;
}

}  // namespace mb::signin
