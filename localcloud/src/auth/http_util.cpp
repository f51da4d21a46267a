#include "auth/http_util.hpp"

#include "auth/form.hpp"

#include <algorithm>
#include <cctype>

namespace lc::auth {

namespace {
bool hasHeader(const http::Response& r, std::string_view name) {
  return std::any_of(r.headers.begin(), r.headers.end(), [&](const auto& h) {
    return h.first.size() == name.size() &&
           std::equal(h.first.begin(), h.first.end(), name.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
  });
}
}  // namespace

std::string decodedPath(const http::Request& request) { return percentDecode(request.path, false); }

void addCors(const http::Request& request, http::Response& response) {
  auto origin = request.header("Origin");
  if (!origin || hasHeader(response, "Access-Control-Allow-Origin")) return;
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(*origin));
  response.headers.emplace_back("Access-Control-Allow-Credentials", "true");
  response.headers.emplace_back("Vary", "Origin");
}

http::Response preflight(const http::Request& request) {
  http::Response r{204, {}, {}};
  r.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
  auto asked = request.header("Access-Control-Request-Headers");
  r.headers.emplace_back("Access-Control-Allow-Headers",
                         asked ? std::string(*asked) : std::string("content-type, authorization"));
  r.headers.emplace_back("Access-Control-Max-Age", "3600");
  if (auto pna = request.header("Access-Control-Request-Private-Network"); pna && *pna == "true") {
    r.headers.emplace_back("Access-Control-Allow-Private-Network", "true");
  }
  addCors(request, r);
  return r;
}

}  // namespace lc::auth
