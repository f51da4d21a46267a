/*
 * Converts bytes to base64 text and back, for both alphabets, with the URL functions as thin
 * wrappers. Encoding takes three bytes at a time and handles the remainder separately. Decoding
 * strips padding, checks the length, then feeds six bits per character into an accumulator that
 * gives up a byte whenever it holds eight.
 */
#include "common/base64.hpp"

#include <cstdint>

namespace lc {

std::string base64_encode(std::string_view bytes, Base64 alphabet) {
  const char* digits = alphabet == Base64::Url
                           ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
                           : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve(4 * ((bytes.size() + 2) / 3));
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The unsigned char casts stop bytes above 127 from sign-extending over their neighbours.
    // "Man" gives 0x4D616E, which splits into 19, 22, 5, 46: "TWFu".
    const uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                           static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
    out += digits[group >> 18];
    out += digits[(group >> 12) & 63];
    out += digits[(group >> 6) & 63];
    out += digits[group & 63];
  }
  // One or two bytes left: two or three digits, then padding in the standard alphabet.
  if (const std::size_t left = bytes.size() - i; left > 0) {
    // The missing bytes count as zero bits: "M" becomes "TQ==" and "Ma" becomes "TWE=", or "TQ"
    // and "TWE" in the URL alphabet.
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left == 2) group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += digits[group >> 18];
    out += digits[(group >> 12) & 63];
    if (left == 2) out += digits[(group >> 6) & 63];
    if (alphabet == Base64::Standard) out.append(3 - left, '=');
  }
  return out;
}

std::string base64url_encode(std::string_view bytes) { return base64_encode(bytes, Base64::Url); }

std::optional<std::string> base64_decode(std::string_view text, Base64 alphabet) {
  const char c62 = alphabet == Base64::Url ? '-' : '+';
  const char c63 = alphabet == Base64::Url ? '_' : '/';
  auto sextet = [&](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == c62) return 62;
    if (c == c63) return 63;
    return -1;
  };
  size_t padding = 0;
  // At most two are removed; a third "=" stays in the text and fails in sextet.
  while (!text.empty() && text.back() == '=' && padding < 2) {
    text.remove_suffix(1);
    ++padding;
  }
  // A single character left over carries six bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  // Padding may be absent, but if present must complete a group of four: "TQ" and "TQ==" pass,
  // "TQ=" does not.
  if (padding && (text.size() + padding) % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const int v = sextet(c);
    if (v < 0) return std::nullopt;
    // Old bits may fall off the top, since at most the low 12 are still needed. For "TQ", 19 then
    // 16 give 1232; shifted right by 4 that is 77, "M", and the four bits left are zero. "TR"
    // leaves a 1 and is refused below.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // One text per value: the bits left after the last whole byte must be zero.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) { return base64_decode(text, Base64::Url); }

}  // namespace lc
