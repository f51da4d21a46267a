// Reading the browser's redirect request and choosing the answer page.
// Pure functions over bytes, so they are tested and fuzzed without sockets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mb::signin {

// Most bytes read from one browser connection; a request head that does not
// fit is answered as a bad request.
inline constexpr std::size_t kMaxRequestBytes = 4096;

// True once `bytes` hold a whole request head (the blank line after the
// headers) or as many bytes as will ever be read.
bool request_complete(std::string_view bytes);

// The part of the target after its first "?", or empty.
std::string_view query_of(std::string_view target);

// The value of the first "name=value" piece of `query` (split at "&") whose
// name is exactly `name`; pieces without "=" are skipped. The value is
// percent-decoded ("+" stays a plus sign), and becomes empty if that is not
// valid UTF-8.
std::optional<std::string> query_param(std::string_view query, std::string_view name);

// What one browser request means for the call waiting on the listener.
struct RedirectOutcome {
  enum class Kind {
    Refused,     // not an HTTP request for this listener (bad syntax, wrong Host): keep waiting
    Ignored,     // no sign-in answer in it (a bare visit, /favicon.ico): keep waiting
    Foreign,     // carries code or error but not this call's state: keep waiting
    Cancelled,   // error=... with the right state: value is the error parameter
    Authorized,  // code=... with the right state: value is the code
  };
  Kind kind = Kind::Ignored;
  std::string value;
};

// Classifies the raw bytes of one request against the call's state and the
// listener's port (the Host header must be "127.0.0.1:<port>"). The state is
// checked first, so only the browser that carries it can end the call.
RedirectOutcome classify_request(std::string_view request_bytes, std::string_view expected_state,
                                 std::uint16_t port);

// The full HTTP answer written to the browser connection for an outcome: a
// small self-contained page (no outside resources, locked down by its
// Content-Security-Policy).
std::string answer_for(RedirectOutcome::Kind kind);

}  // namespace mb::signin
