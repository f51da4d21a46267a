/*
 * Looks up request headers and builds responses with their content type or redirect headers filled
 * in.
 */
#include "http/message.hpp"

#include <algorithm>
#include <cctype>

namespace lc::http {

namespace {
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative char values, so bytes above 127 are cast first.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

// The returned view points into headers and dies with them; an empty value counts as present,
// unlike nullopt.
std::optional<std::string_view> Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (iequals(k, name)) return std::string_view(v);
  }
  return std::nullopt;
}

Response Response::json(int status, std::string body) {
  return {status, {{"Content-Type", "application/json; charset=utf-8"}}, std::move(body)};
}

Response Response::text(int status, std::string body, std::string content_type) {
  return {status, {{"Content-Type", std::move(content_type)}}, std::move(body)};
}

Response Response::html(int status, std::string body) {
  return text(status, std::move(body), "text/html; charset=utf-8");
}

Response Response::redirect(std::string location) {
  // no-store keeps the browser from reusing the redirect later.
  return {302, {{"Location", std::move(location)}, {"Cache-Control", "no-store"}}, {}};
}

}  // namespace lc::http
