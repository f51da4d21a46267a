// Plain HTTP request and response values shared by every handler of the
// local cloud. The server turns wire bytes into a Request, asks the handlers
// in turn, and writes the first Response it gets back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lc::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;  // "GET", "POST", "OPTIONS", ...
  std::string path;    // percent-encoded path, without the query
  std::string query;   // raw query without the leading '?', may be empty
  Headers headers;     // names as received
  std::string body;
  std::string peer;    // remote address, for logs only

  // Case-insensitive header lookup; the first match wins.
  std::optional<std::string_view> header(std::string_view name) const;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;

  static Response json(int status, std::string body);
  static Response text(int status, std::string body, std::string content_type = "text/plain; charset=utf-8");
  static Response html(int status, std::string body);
  static Response redirect(std::string location);
};

}  // namespace lc::http
