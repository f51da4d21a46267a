#include "redirect_request.hpp"

#include <tuple>
#include <utility>

namespace mb::signin {
namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one code point at `i`. Returns the code point and how many bytes
// it took; an invalid sequence yields kInvalid and the length of its longest
// valid prefix (at least 1), so each maximal bad subpart becomes one U+FFFD.
std::pair<char32_t, std::size_t> decode_one(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = at(i);
  if (b0 < 0x80) return {b0, 1};

  std::size_t need = 0;
  char32_t cp = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlongs
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // no overlongs
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {kInvalid, 1};
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= s.size()) return {kInvalid, k};
    const unsigned char b = at(i + k);
    const unsigned char min = k == 1 ? lo : 0x80;
    const unsigned char max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) return {kInvalid, k};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, k};
}

// Unicode White_Space characters, as the request line is split on them.
bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto [cp, length] = decode_one(bytes, i);
    if (cp == kInvalid) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(i, length));
    }
    i += length;
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto [cp, length] = decode_one(bytes, i);
    if (cp == kInvalid) return false;
    i += length;
  }
  return true;
}

std::string request_target(std::string_view text) {
  std::string_view line = text;
  if (const auto lf = line.find('\n'); lf != std::string_view::npos) {
    line = line.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  // Walk the words; the text is valid UTF-8 here, invalid bytes were
  // replaced, but decode_one copes either way.
  int word = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    auto [cp, length] = decode_one(line, i);
    if (is_white_space(cp)) {
      i += length;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size()) {
      std::tie(cp, length) = decode_one(line, i);
      if (is_white_space(cp)) break;
      i += length;
    }
    if (++word == 2) return std::string(line.substr(start, i - start));
  }
  return {};
}

std::string_view query_of(std::string_view target) {
  const auto q = target.find('?');
  return q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::optional<std::string> query_param(std::string_view query, std::string_view name) {
  std::size_t start = 0;
  while (start <= query.size()) {
    const auto amp = query.find('&', start);
    const auto end = amp == std::string_view::npos ? query.size() : amp;
    const std::string_view piece = query.substr(start, end - start);
    if (const auto eq = piece.find('='); eq != std::string_view::npos && piece.substr(0, eq) == name) {
      std::string value = percent_decode(piece.substr(eq + 1));
      if (!is_valid_utf8(value)) value.clear();
      return value;
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return std::nullopt;
}

RedirectOutcome classify_request(std::string_view request_bytes, std::string_view expected_state) {
  const std::string text = utf8_lossy(request_bytes.substr(0, kMaxRequestBytes));
  const std::string target = request_target(text);
  const std::string_view query = query_of(target);

  if (auto error = query_param(query, "error")) {
    return {RedirectOutcome::Kind::Cancelled, std::move(*error)};
  }
  if (auto code = query_param(query, "code")) {
    const auto state = query_param(query, "state");
    if (state && *state == expected_state) return {RedirectOutcome::Kind::Authorized, std::move(*code)};
    return {RedirectOutcome::Kind::StateMismatch, {}};
  }
  return {RedirectOutcome::Kind::Ignored, {}};
}

std::string_view page_message(RedirectOutcome::Kind kind) {
  switch (kind) {
    case RedirectOutcome::Kind::Cancelled:
      return "Sign-in was cancelled. You can close this tab.";
    case RedirectOutcome::Kind::Authorized:
      return "<h2>Signed in</h2>You can close this tab and return to Mossbright.";
    case RedirectOutcome::Kind::StateMismatch:
      return "Invalid state.";
    case RedirectOutcome::Kind::Ignored:
      break;
  }
  return "";
}

std::string answer_page(std::string_view message) {
  std::string page =
      "HTTP/1.1 200 OK\r\n"
      "Content-Type: text/html; charset=utf-8\r\n"
      "Connection: close\r\n"
      "\r\n"
      "<html><body style=\"font-family:sans-serif;text-align:center;margin-top:20vh\">";
  page += message;
  page += "</body></html>";
  return page;
}

}  // namespace mb::signin
