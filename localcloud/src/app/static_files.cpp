#include "app/static_files.hpp"

#include "http/server.hpp"
#include "http/url.hpp"
#include "shared/page_path.hpp"

#include <fstream>
#include <sstream>

namespace lc::app {

namespace fs = std::filesystem;

StaticFiles::StaticFiles(fs::path root) {
  std::error_code ec;
  root_ = fs::weakly_canonical(root, ec);
  if (ec) root_ = root;
}

std::string content_type_for(const fs::path& file) {
  const std::string ext = file.extension().string();
  static const std::pair<const char*, const char*> table[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json; charset=utf-8"}, {".map", "application/json; charset=utf-8"},
      {".svg", "image/svg+xml"}, {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
      {".gif", "image/gif"}, {".webp", "image/webp"}, {".ico", "image/x-icon"}, {".woff", "font/woff"},
      {".woff2", "font/woff2"}, {".ttf", "font/ttf"}, {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"}, {".mp3", "audio/mpeg"}, {".ogg", "audio/ogg"}, {".wav", "audio/wav"},
  };
  for (const auto& [e, type] : table)
    if (ext == e) return type;
  return "application/octet-stream";
}

std::optional<fs::path> StaticFiles::resolve(const std::string& url_path) const {
  auto decoded = http::percent_decode(url_path);
  if (!decoded || decoded->empty() || decoded->front() != '/') return std::nullopt;
  // Refuse any dot segment or backslash outright; then check the result
  // really lies inside the root (symlinks included).
  std::string rel = decoded->substr(1);
  if (rel.find('\\') != std::string::npos) return std::nullopt;
  std::stringstream parts(rel);
  std::string seg;
  while (std::getline(parts, seg, '/')) {
    if (seg == "." || seg == "..") return std::nullopt;
  }
  auto inside = [&](const fs::path& p) -> std::optional<fs::path> {
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    fs::path real = fs::canonical(p, ec);
    if (ec) return std::nullopt;
    auto r = real.lexically_relative(root_);
    if (r.empty() || r.native().starts_with("..")) return std::nullopt;
    return real;
  };
  for (const std::string& file : mb::pages::candidate_files(rel, mb::pages::TrailingSlash::folder)) {
    if (auto p = inside(root_ / file)) return p;
  }
  return std::nullopt;
}

namespace {
std::optional<std::string> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

std::optional<http::Response> StaticFiles::handle(const http::Request& req) const {
  if (req.method != "GET" && req.method != "HEAD") return std::nullopt;
  auto file = resolve(req.path);
  int status = 200;
  if (!file) {
    file = resolve("/404.html");
    status = 404;
    if (!file) return http::Response::text(404, "Not found.");
  }
  auto body = read_file(*file);
  if (!body) return http::Response::text(500, "Cannot read file.");
  http::Response r = http::Response::text(status, std::move(*body), content_type_for(*file));
  r.headers.emplace_back("Cache-Control", "no-cache");
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return r;
}

}  // namespace lc::app
