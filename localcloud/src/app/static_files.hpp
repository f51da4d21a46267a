// Serves a built folder (ui/dist) to plain browsers: "/x/" -> x/index.html,
// "/x" -> x, x.html, then x/index.html; anything else -> 404.html with 404.
// Paths are resolved inside the folder and never leave it.
#pragma once

#include "http/message.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace lc::app {

class StaticFiles {
 public:
  explicit StaticFiles(std::filesystem::path root);
  std::optional<http::Response> handle(const http::Request& request) const;
  // The file a URL path maps to, if any (for tests).
  std::optional<std::filesystem::path> resolve(const std::string& url_path) const;

 private:
  std::filesystem::path root_;
};

std::string content_type_for(const std::filesystem::path& file);

}  // namespace lc::app
