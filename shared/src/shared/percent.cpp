/*
 * Converts between raw bytes and percent-encoded text, byte by byte, without checking that the
 * bytes form valid characters. Decoding is a single pass whose output is not decoded again, so
 * "%2541" gives "%41".
 */
#include "shared/percent.hpp"

namespace mb::url {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text, DecodePolicy policy) {
  const bool refuse = policy.malformed == Malformed::refuse;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: for "%4", i + 2 equals the size, so both stay -1 and
      // the "%" counts as malformed.
      const int hi = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
      const int lo = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        c = static_cast<char>(hi * 16 + lo);
        i += 2;
      } else if (refuse) {
        return std::nullopt;
      }
    } else if (c == '+' && policy.plus == Plus::space) {
      c = ' ';
    }
    // Tested after decoding, so one check catches a raw NUL and "%00" alike.
    if (c == '\0' && refuse) return std::nullopt;
    out += c;
  }
  return out;
}

std::string percent_decode_lenient(std::string_view text) { return *percent_decode(text, kLenient); }

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char c : text) {
    // Where char is signed, a byte of 0x80 or above would otherwise give kHex a negative index.
    const auto b = static_cast<unsigned char>(c);
    if (unreserved(b)) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace mb::url
