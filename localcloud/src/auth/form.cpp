/*
 * Turns URL-encoded form text into an ordered list of name and value pairs, looks values up in it,
 * and escapes text for HTML. Malformed pairs are skipped rather than failing the whole form.
 */
#include "auth/form.hpp"

#include "http/url.hpp"

namespace lc::auth {

FormFields parseForm(std::string_view text, std::size_t maxFields) {
  FormFields fields;
  while (!text.empty() && fields.size() < maxFields) {
    auto amp = text.find('&');
    std::string_view piece = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
    if (piece.empty()) continue;
    // Only the first '=' splits, and before decoding, so an encoded separator stays data:
    // "a=1&&b=x=y&c" gives a "1", b "x=y" and c an empty value.
    auto eq = piece.find('=');
    std::string_view name = piece.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
    auto decodedName = http::percent_decode(name, true);
    auto decodedValue = http::percent_decode(value, true);
    if (decodedName && decodedValue) fields.emplace_back(std::move(*decodedName), std::move(*decodedValue));
  }
  return fields;
}

std::optional<std::string> formValue(const FormFields& fields, std::string_view name) {
  for (const auto& [k, v] : fields) {
    // With duplicate names the first one wins.
    if (k == name) return v;
  }
  return std::nullopt;
}

std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      // Each input character is visited once, so the '&' of an added entity is not escaped again.
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace lc::auth
