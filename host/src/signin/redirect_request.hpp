// Reading the browser's redirect request and choosing the answer page.
// Pure functions over bytes, so they are tested and fuzzed without sockets.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mb::signin {

// Most bytes read from one browser connection.
inline constexpr std::size_t kMaxRequestBytes = 4096;

// Decodes bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// True when `bytes` is well-formed UTF-8 (no overlongs, surrogates or
// code points above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The request target: the second white-space-separated word of the text up
// to the first line feed (a carriage return before it dropped); empty if
// there is no second word. `text` is already decoded (utf8_lossy).
std::string request_target(std::string_view text);

// The part of the target after its first "?", or empty.
std::string_view query_of(std::string_view target);

// "%" and two hex digits become that byte; anything else, "+" included,
// stays as it is.
std::string percent_decode(std::string_view text);

// The value of the first "name=value" piece of `query` (split at "&") whose
// name is exactly `name`; pieces without "=" are skipped. The value is
// percent-decoded, and becomes empty if that is not valid UTF-8.
std::optional<std::string> query_param(std::string_view query, std::string_view name);

// What one browser request means for the call waiting on the listener.
struct RedirectOutcome {
  enum class Kind {
    Ignored,        // neither error nor code: answer an empty page, keep waiting
    Cancelled,      // error=...: value is the error parameter
    Authorized,     // code=... with the right state: value is the code
    StateMismatch,  // code=... with no or another state
  };
  Kind kind = Kind::Ignored;
  std::string value;
};

// Classifies the raw bytes of one request against the call's state.
RedirectOutcome classify_request(std::string_view request_bytes, std::string_view expected_state);

// The message shown in the browser for an outcome.
std::string_view page_message(RedirectOutcome::Kind kind);

// The full HTTP answer written to the browser connection.
std::string answer_page(std::string_view message);

}  // namespace mb::signin
