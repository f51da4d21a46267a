// Lookup, request resolution and decompression over the compiled-in table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "assets/embedded.hpp"
#include "core/result.hpp"

namespace mb::assets {

struct AssetRef {
  std::string_view key;  // the table key that answers, e.g. "/rooms/index.html"
  const EmbeddedBody* body;
};

// What a request of the host's scheme is answered with.
struct Response {
  int status;
  std::string content_type;
  std::string body;
};

class AssetTable {
 public:
  explicit AssetTable(const EmbeddedTable& table) : table_(table) {}

  // Checks the table is sorted, unique and every body lies inside the blob.
  host::Status validate() const;

  std::size_t size() const { return table_.entry_count; }
  std::string_view key_at(std::size_t i) const { return table_.entries[i].key; }

  // Exact key lookup; "x" and "/x" name the same key.
  std::optional<AssetRef> find(std::string_view path) const;

  // Maps a request path to the asset that answers it: one trailing "/" is
  // removed, the path is percent-decoded (invalid sequences kept, invalid
  // UTF-8 replaced), then tried as is, with ".html", with "/index.html", and
  // finally the start page "index.html". Empty only when the table has no
  // start page.
  std::optional<AssetRef> resolve(std::string_view request_path) const;

  host::Result<std::string> decompress(const AssetRef& ref) const;

  // resolve + decompress + content type; failures become real responses.
  Response serve(std::string_view request_path) const;

 private:
  const EmbeddedTable& table_;
};

// Percent-decoding as the host applies it to request paths: "%" followed by
// two hex digits becomes that byte; any other "%" stays as it is; the bytes
// are then read as UTF-8 with invalid sequences replaced by U+FFFD.
std::string percent_decode_lossy(std::string_view in);

// Content type from the file name, falling back to the content.
std::string content_type_for(std::string_view name, std::string_view body);

}  // namespace mb::assets
