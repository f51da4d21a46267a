/*
 * Answers GET and HEAD requests from a folder on disk. handle has resolve map the URL path to a
 * real file inside the root, gets its bytes, ETag and compressed copies from load, then picks the
 * cache headers and the encoding the client accepts. load keeps entries in a cache shared between
 * threads: mutex_ guards the map, the byte total and the use counter, while reading and
 * compressing happen outside the lock. Entries are handed out as shared pointers, so one that is
 * evicted stays valid for the request still using it.
 */
#include "app/static_files.hpp"

#include "app/compress.hpp"
#include "http/server.hpp"
#include "http/url.hpp"
#include "shared/digest.hpp"
#include "shared/page_path.hpp"
#include "shared/path_text.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lc::app {

namespace fs = std::filesystem;

StaticFiles::StaticFiles(fs::path root, StaticLimits limits) : limits_(limits) {
  std::error_code ec;
  // resolve compares canonical file paths with root_, so symlinks in the root must be resolved
  // here as well, or files below it would seem to lie outside. If that fails, the path is kept as
  // given.
  root_ = fs::weakly_canonical(root, ec);
  if (ec) root_ = root;
}

// The match is exact, dot included. handle also sends nosniff, which makes browsers go by this
// type: a script or style sheet whose extension is not in the table would be refused by them.
std::string content_type_for(const fs::path& file) {
  const std::string ext = mb::utf8_from_path(file.extension());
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
  // Decoding comes before the checks so that they see what the file system would see: "/%2e%2e/x"
  // becomes "../x" and is refused below.
  auto decoded = http::percent_decode(url_path);
  if (!decoded || decoded->empty() || decoded->front() != '/') return std::nullopt;
  // Refuse any dot segment or backslash outright; then check the result
  // really lies inside the root (symlinks included).
  std::string rel = decoded->substr(1);
  // Segments are split at '/' only, so on a platform where a backslash also separates, "a\..\b"
  // would pass as one harmless name.
  if (rel.find('\\') != std::string::npos) return std::nullopt;
  std::stringstream parts(rel);
  std::string seg;
  while (std::getline(parts, seg, '/')) {
    if (seg == "." || seg == "..") return std::nullopt;
  }
  // Returns the canonical path, so load caches by the real file and the content type follows the
  // real extension. With root /srv/ui, a link to /etc/x has the relative path "../../etc/x", whose
  // first part gives it away; an empty result means that no relative path exists.
  auto inside = [&](const fs::path& p) -> std::optional<fs::path> {
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    fs::path real = fs::canonical(p, ec);
    if (ec) return std::nullopt;
    auto r = real.lexically_relative(root_);
    if (r.empty() || *r.begin() == "..") return std::nullopt;
    return real;
  };
  // The order of the candidates decides: the first that is a regular file inside the root wins.
  for (const std::string& file : mb::pages::candidate_files(rel, mb::pages::TrailingSlash::folder)) {
    if (auto p = inside(root_ / mb::path_from_utf8(file))) return p;
  }
  return std::nullopt;
}

// A file of this shape must get a new name whenever its content changes, because handle lets
// browsers keep it for a year without asking again.
bool is_hashed_asset(const fs::path& relative) {
  // Vite's output: assets/<name>-<8 characters of [A-Za-z0-9_-]>.<ext>
  auto it = relative.begin();
  // The order of these tests matters: the iterator is read or advanced only once it is known not
  // to be at the end. Exactly two parts pass, so assets/x/y.js does not.
  if (it == relative.end() || *it != "assets" || ++it == relative.end() || std::next(it) != relative.end()) return false;
  const std::string stem = mb::utf8_from_path(relative.stem());
  constexpr size_t kHash = 8;
  // The shortest stem is one character, the dash and the hash, ten in all. For "index-BxK3a9_Z"
  // the size is 14 and the dash is expected at index 5.
  if (stem.size() < kHash + 2 || stem[stem.size() - kHash - 1] != '-') return false;
  return std::all_of(stem.end() - kHash, stem.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

namespace {

// Fails only when the file cannot be opened; an empty file gives an empty string.
std::optional<std::string> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Formats such as PNG, JPEG and WOFF2 are compressed already, so another pass would cost time for
// next to no gain.
bool compressible(const fs::path& file) {
  const std::string ext = mb::utf8_from_path(file.extension());
  for (const char* e : {".html", ".js", ".mjs", ".css", ".json", ".map", ".svg", ".txt", ".wasm"})
    if (ext == e) return true;
  return false;
}

// A strong validator: the SHA-256 of the plain body, shortened.
std::string etag_of(std::string_view body) {
  // The first 16 digest bytes become 32 hex digits. The quotes belong to the tag, and etag_matches
  // compares with them in place.
  const std::string digest = mb::crypto::sha256(body);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < 16; ++i) {
    const auto byte = static_cast<unsigned char>(digest[i]);
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out + "\"";
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Empty items between commas are passed on as empty views: "a,,b" calls f three times. When no
// comma is left, substr with npos takes the whole rest.
template <class F>
void for_each_item(std::string_view list, F f) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    f(trim(list.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

struct Accepted {
  bool brotli = false;
  bool gzip = false;
};

// Accept-Encoding: codings with optional weights; q=0 refuses one, "*"
// stands for every coding not named.
Accepted accepted_encodings(std::string_view header) {
  // An unset value means the coding was not named, which differs from refused. For "gzip;q=0, *"
  // gzip is false and any is true, so only brotli is accepted; an empty header accepts neither.
  std::optional<bool> brotli, gzip, any;
  for_each_item(header, [&](std::string_view item) {
    const size_t semi = item.find(';');
    const std::string_view coding = trim(item.substr(0, semi));
    double q = 1;
    if (semi != std::string_view::npos) {
      std::string_view params = item.substr(semi + 1);
      while (!params.empty()) {
        const size_t next = params.find(';');
        const std::string_view param = trim(params.substr(0, next));
        if (param.size() > 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=') {
          // strtod needs a terminated string, which a view does not promise, hence the short copy.
          // A weight that is not a number counts as 0 and refuses the coding.
          const std::string value(param.substr(2, 8));
          char* end = nullptr;
          q = std::strtod(value.c_str(), &end);
          if (end == value.c_str()) q = 0;
        }
        if (next == std::string_view::npos) break;
        params.remove_prefix(next + 1);
      }
    }
    // Weights are not ranked against each other; they only separate accepted from refused.
    const bool ok = q > 0;
    if (iequals(coding, "br")) brotli = ok;
    else if (iequals(coding, "gzip") || iequals(coding, "x-gzip")) gzip = ok;
    else if (coding == "*") any = ok;
  });
  return {brotli.value_or(any.value_or(false)), gzip.value_or(any.value_or(false))};
}

// If-None-Match compares weakly: W/"x" matches "x".
bool etag_matches(std::string_view header, const std::string& etag) {
  bool match = false;
  for_each_item(header, [&](std::string_view item) {
    if (item.starts_with("W/")) item.remove_prefix(2);
    if (item == "*" || item == etag) match = true;
  });
  return match;
}

}  // namespace

std::shared_ptr<const StaticFiles::Entry> StaticFiles::load(const fs::path& file) const {
  std::error_code ec;
  const auto mtime = fs::last_write_time(file, ec);
  // file_size is skipped after a failure because its own success would clear ec and hide the first
  // error.
  const auto size = ec ? 0 : fs::file_size(file, ec);
  if (ec) return nullptr;
  {
    // Time and size are taken before the file is read. If it changes in between, the entry carries
    // the old stamp, so the next request normally sees a mismatch and reads again.
    std::lock_guard lock(mutex_);
    if (auto it = cache_.find(file); it != cache_.end() && it->second->mtime == mtime && it->second->size == size) {
      it->second->last_used = ++uses_;
      return it->second;
    }
  }
  auto body = read_file(file);
  if (!body) return nullptr;
  auto entry = std::make_shared<Entry>();
  entry->mtime = mtime;
  entry->size = size;
  entry->etag = etag_of(*body);
  // Large files are read and hashed on every request and sent uncompressed, so they never take up
  // cache space.
  if (body->size() > limits_.max_cached_file) {
    entry->plain = std::make_shared<const std::string>(std::move(*body));
    return entry;
  }
  if (compressible(file)) {
    // A compressed copy is kept only if it is smaller; otherwise the pointer stays null and handle
    // falls back to the plain body.
    if (auto z = gzip_compress(*body); z && z->size() < body->size())
      entry->gzip = std::make_shared<const std::string>(std::move(*z));
    if (auto b = brotli_compress(*body); b && b->size() < body->size())
      entry->brotli = std::make_shared<const std::string>(std::move(*b));
  }
  // Moved last, since the hash and both compressors read from body.
  entry->plain = std::make_shared<const std::string>(std::move(*body));
  for (const auto& b : {entry->plain, entry->gzip, entry->brotli})
    if (b) entry->bytes += b->size();
  keep(file, entry);
  return entry;
}

// Keeps cached_bytes_ equal to the sum of bytes over the cached entries. The old entry goes first,
// even if the new one is then not admitted; it may also come from another thread that loaded the
// same file meanwhile.
void StaticFiles::keep(const fs::path& file, std::shared_ptr<Entry> entry) const {
  std::lock_guard lock(mutex_);
  if (auto it = cache_.find(file); it != cache_.end()) {
    cached_bytes_ -= it->second->bytes;
    cache_.erase(it);
  }
  // Such an entry would empty the whole cache and still not fit. load returns it to its caller all
  // the same.
  if (entry->bytes > limits_.max_cached_total) return;
  // Drops the least recently used entries until the new one fits. With a limit of 100, 90 cached
  // and 30 to add, dropping 15 leaves 105, so another must go.
  while (cached_bytes_ + entry->bytes > limits_.max_cached_total && !cache_.empty()) {
    auto oldest = std::min_element(cache_.begin(), cache_.end(), [](const auto& a, const auto& b) {
      return a.second->last_used < b.second->last_used;
    });
    cached_bytes_ -= oldest->second->bytes;
    cache_.erase(oldest);
  }
  entry->last_used = ++uses_;
  // The size is added before the next line moves entry away.
  cached_bytes_ += entry->bytes;
  cache_.emplace(file, std::move(entry));
}

std::size_t StaticFiles::cached_bytes() const {
  std::lock_guard lock(mutex_);
  return cached_bytes_;
}

// An empty result means the method is not handled here; a missing file does get an answer, with
// status 404.
std::optional<http::Response> StaticFiles::handle(const http::Request& req) const {
  if (req.method != "GET" && req.method != "HEAD") return std::nullopt;
  auto file = resolve(req.path);
  int status = 200;
  if (!file) {
    file = resolve("/404.html");
    status = 404;
    if (!file) return http::Response::text(404, "Not found.");
  }
  auto entry = load(*file);
  if (!entry) return http::Response::text(500, "Cannot read file.");

  http::Headers headers;
  // The 404 page is excluded, so a hashed asset that is missing for the moment is not remembered
  // as missing for a year.
  const bool immutable = status == 200 && is_hashed_asset(file->lexically_relative(root_));
  headers.emplace_back("Cache-Control", immutable ? "public, max-age=31536000, immutable" : "no-cache");
  if (status == 200 && !entry->etag.empty()) headers.emplace_back("ETag", entry->etag);
  // Sent even when the plain body goes out, so that a shared cache does not hand one client's
  // encoding to another that cannot read it.
  if (entry->gzip || entry->brotli) headers.emplace_back("Vary", "Accept-Encoding");
  headers.emplace_back("X-Content-Type-Options", "nosniff");
  if (status == 200 && !entry->etag.empty()) {
    if (auto inm = req.header("If-None-Match"); inm && etag_matches(*inm, entry->etag))
      return http::Response{304, std::move(headers), {}};
  }

  const Accepted accepts = accepted_encodings(req.header("Accept-Encoding").value_or(""));
  std::shared_ptr<const std::string> body = entry->plain;
  // Brotli wins whenever it is accepted and present, even if the client gives gzip a higher
  // weight.
  if (accepts.brotli && entry->brotli) {
    body = entry->brotli;
    headers.emplace_back("Content-Encoding", "br");
  } else if (accepts.gzip && entry->gzip) {
    body = entry->gzip;
    headers.emplace_back("Content-Encoding", "gzip");
  }
  http::Response r = http::Response::text(status, *body, content_type_for(*file));
  for (auto& h : headers) r.headers.push_back(std::move(h));
  return r;
}

}  // namespace lc::app
