// Percent-encoding of URL paths, query strings and form bodies: the one
// decoder and encoder of both executables. Each caller names its policy.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mb::url {

// What "+" means: itself (paths, query values read as they stand) or a
// space (application/x-www-form-urlencoded bodies).
enum class Plus { literal, space };

// What text that is not clean percent-encoding does: "refuse" fails the
// whole text on a "%" without two hex digits after it or on any NUL byte,
// escaped or not, so nothing acts on a half-read value; "keep" leaves such a
// "%" as it is and passes NUL bytes through, so every input decodes.
enum class Malformed { refuse, keep };

struct DecodePolicy {
  Plus plus;
  Malformed malformed;
};

// The server reads request paths and query values with kStrictPath and
// form bodies with kStrictForm; the host decodes with kLenient and judges
// the bytes afterwards (UTF-8 checks, table lookups).
inline constexpr DecodePolicy kStrictPath{Plus::literal, Malformed::refuse};
inline constexpr DecodePolicy kStrictForm{Plus::space, Malformed::refuse};
inline constexpr DecodePolicy kLenient{Plus::literal, Malformed::keep};

// "%" and two hex digits (either case) become that byte. nullopt only under
// Malformed::refuse.
std::optional<std::string> percent_decode(std::string_view text, DecodePolicy policy);

// percent_decode with kLenient, which never fails.
std::string percent_decode_lenient(std::string_view text);

// Every byte except A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex).
std::string percent_encode(std::string_view text);

}  // namespace mb::url
