// Serves a built folder (ui/dist) to plain browsers: "/x/" -> x/index.html,
// "/x" -> x, x.html, then x/index.html; anything else -> 404.html with 404.
// Paths are resolved inside the folder and never leave it.
//
// Text files go out brotli- or gzip-compressed when the request accepts it,
// compressed once and kept in memory (within a fixed budget). Hashed build
// assets ("assets/name-<8 chars>.js") are cached by browsers for a year;
// every other file carries a strong ETag, and a matching If-None-Match is
// answered 304 without a body.
#pragma once

#include "http/message.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lc::app {

struct StaticLimits {
  // Files larger than this are read per request and sent as they are.
  std::uintmax_t max_cached_file = 8 * 1024 * 1024;
  // All kept bodies together (plain and compressed); least recently used go first.
  std::size_t max_cached_total = 48 * 1024 * 1024;
};

class StaticFiles {
 public:
  explicit StaticFiles(std::filesystem::path root, StaticLimits limits = {});
  std::optional<http::Response> handle(const http::Request& request) const;
  // The file a URL path maps to, if any (for tests).
  std::optional<std::filesystem::path> resolve(const std::string& url_path) const;
  // Bytes of bodies kept in memory now.
  std::size_t cached_bytes() const;

 private:
  // One file as last read: its bodies and what tells whether it changed.
  struct Entry {
    std::filesystem::file_time_type mtime;
    std::uintmax_t size = 0;
    std::string etag;
    std::shared_ptr<const std::string> plain, gzip, brotli;  // compressed ones only when smaller
    std::size_t bytes = 0;
    std::uint64_t last_used = 0;
  };
  std::shared_ptr<const Entry> load(const std::filesystem::path& file) const;
  void keep(const std::filesystem::path& file, std::shared_ptr<Entry> entry) const;

  std::filesystem::path root_;
  StaticLimits limits_;
  mutable std::mutex mutex_;
  mutable std::map<std::filesystem::path, std::shared_ptr<Entry>> cache_;
  mutable std::size_t cached_bytes_ = 0;
  mutable std::uint64_t uses_ = 0;
};

std::string content_type_for(const std::filesystem::path& file);
// Whether a file under the root is a content-hashed build asset, whose
// content never changes under its name.
bool is_hashed_asset(const std::filesystem::path& relative);

}  // namespace lc::app
