/*
 * Turns a request path into a finished reply from the compiled-in table. AssetTable::serve drives
 * the path: resolve tries candidate names through find, decompress unpacks the chosen body, and
 * content_type_for labels it. The table is held by reference and only read, so calls leave no
 * state behind for one another. validate has to succeed before the rest is used, because find and
 * decompress rely on the sort order, body indexes and blob ranges without checking them again.
 */
#include "assets/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>

#include "shared/page_path.hpp"
#include "shared/percent.hpp"
#include "shared/utf8.hpp"

namespace mb::assets {
namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

// Escapes are decoded before the UTF-8 repair because one character may span several of them:
// "%C3%A9" must first become two bytes to be read as a single character.
std::string percent_decode_lossy(std::string_view in) { return utf8::lossy(url::percent_decode_lenient(in)); }

host::Status AssetTable::validate() const {
  for (std::size_t i = 0; i < table_.body_count; ++i) {
    const EmbeddedBody& b = table_.bodies[i];
    // Testing the offset first keeps the subtraction from wrapping, and no sum is formed that
    // could overflow. With a 100-byte blob, offset 90 and size 20 fail because 20 is more than the
    // 10 bytes left.
    if (b.offset > table_.blob.size() || b.size > table_.blob.size() - b.offset) {
      return host::Error{"asset body " + std::to_string(i) + " lies outside the blob"};
    }
  }
  for (std::size_t i = 0; i < table_.entry_count; ++i) {
    const EmbeddedEntry& e = table_.entries[i];
    if (e.body >= table_.body_count) {
      return host::Error{"asset " + std::string(e.key) + " names a missing body"};
    }
    if (e.key.empty() || e.key.front() != '/') {
      return host::Error{"asset key is not absolute: " + std::string(e.key)};
    }
    // Strictly ascending order also rules out duplicates, since an equal neighbour fails the test.
    // The binary search in find depends on it.
    if (i > 0 && !(table_.entries[i - 1].key < e.key)) {
      return host::Error{"asset keys are not sorted and unique at " + std::string(e.key)};
    }
  }
  return host::ok_status();
}

std::optional<AssetRef> AssetTable::find(std::string_view path) const {
  std::string key;
  if (path.empty() || path.front() != '/') key.push_back('/');
  key.append(path);
  const EmbeddedEntry* begin = table_.entries;
  const EmbeddedEntry* end = table_.entries + table_.entry_count;
  const EmbeddedEntry* it = std::lower_bound(
      begin, end, key, [](const EmbeddedEntry& e, const std::string& k) { return e.key < k; });
  // lower_bound stops at the first key not less than the wanted one, which may be a different key,
  // so equality still has to be checked.
  if (it == end || it->key != key) return std::nullopt;
  // The returned key views the table's own text, not the local string, so it stays usable after
  // this call for as long as the table does.
  return AssetRef{it->key, &table_.bodies[it->body]};
}

std::optional<AssetRef> AssetTable::resolve(std::string_view request_path) const {
  std::string_view trimmed = request_path;
  // Only a literal slash is cut here, since decoding comes later. "/rooms/" becomes "/rooms", then
  // "rooms" below, and find puts the leading slash back for the lookup.
  if (ends_with(trimmed, "/")) trimmed.remove_suffix(1);
  std::string path = percent_decode_lossy(trimmed);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  for (const std::string& file : pages::candidate_files(path, pages::TrailingSlash::name)) {
    if (auto hit = find(file)) return hit;
  }
  return find("index.html");
}

host::Result<std::string> AssetTable::decompress(const AssetRef& ref) const {
  std::string out(ref.body->raw_size, '\0');
  // Holds the output capacity on the way in and the number of bytes written on the way out. The
  // check below also refuses a body that unpacks to fewer bytes than the table promises.
  std::size_t decoded = out.size();
  const auto* in = reinterpret_cast<const std::uint8_t*>(table_.blob.data() + ref.body->offset);
  const BrotliDecoderResult r =
      BrotliDecoderDecompress(ref.body->size, in, &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  if (r != BROTLI_DECODER_RESULT_SUCCESS || decoded != ref.body->raw_size) {
    return host::Error{"could not decompress " + std::string(ref.key)};
  }
  return out;
}

Response AssetTable::serve(std::string_view request_path) const {
  const auto ref = resolve(request_path);
  if (!ref) return {404, "text/plain; charset=utf-8", "Not found"};
  auto body = decompress(*ref);
  if (!body) return {500, "text/plain; charset=utf-8", body.error()};
  // The type follows the key that answered, not the requested path, so "/rooms" served from
  // "/rooms/index.html" is typed as HTML. It is worked out before the body is moved into the
  // response.
  std::string type = content_type_for(ref->key, body.value());
  return {200, std::move(type), std::move(body).value()};
}

std::string content_type_for(std::string_view name, std::string_view body) {
  struct Rule {
    std::string_view suffix;
    std::string_view type;
  };
  static constexpr std::array kRules{
      Rule{".html", "text/html; charset=utf-8"},
      Rule{".htm", "text/html; charset=utf-8"},
      Rule{".js", "text/javascript; charset=utf-8"},
      Rule{".mjs", "text/javascript; charset=utf-8"},
      Rule{".css", "text/css; charset=utf-8"},
      Rule{".txt", "text/plain; charset=utf-8"},
      Rule{".json", "application/json"},
      Rule{".map", "application/json"},
      Rule{".webmanifest", "application/manifest+json"},
      Rule{".svg", "image/svg+xml"},
      Rule{".png", "image/png"},
      Rule{".jpg", "image/jpeg"},
      Rule{".jpeg", "image/jpeg"},
      Rule{".gif", "image/gif"},
      Rule{".webp", "image/webp"},
      Rule{".ico", "image/x-icon"},
      Rule{".woff2", "font/woff2"},
      Rule{".woff", "font/woff"},
      Rule{".ttf", "font/ttf"},
      Rule{".wasm", "application/wasm"},
      Rule{".mp3", "audio/mpeg"},
      Rule{".ogg", "audio/ogg"},
      Rule{".wav", "audio/wav"},
  };
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  // The order of the rules does not matter: each suffix starts at its only dot, so none is the
  // tail of another, and ".mjs" does not match ".js".
  for (const Rule& r : kRules) {
    if (ends_with(lower, r.suffix)) return std::string(r.type);
  }
  // No telling extension: look at the first bytes.
  std::string_view head = body.substr(0, 512);
  std::size_t start = head.find_first_not_of(" \t\r\n");
  if (start != std::string_view::npos) {
    // Fifteen bytes are enough for the longer marker, "<!doctype html", which has 14. Lowercasing
    // this copy makes the match ignore case.
    std::string lead(head.substr(start, 15));
    std::transform(lead.begin(), lead.end(), lead.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    if (lead.starts_with("<!doctype html") || lead.starts_with("<html")) return "text/html; charset=utf-8";
  }
  if (body.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (body.starts_with("GIF8")) return "image/gif";
  if (body.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (body.starts_with("wOF2")) return "font/woff2";
  if (utf8::valid(head) && head.find('\0') == std::string_view::npos) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace mb::assets
