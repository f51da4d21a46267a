// The layout of the asset table the build compiles into the executable.
// The generator (tools/asset_gen.cpp) writes one source that defines
// embedded_assets(); everything else reads it through AssetTable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mb::assets {

// One distinct file content, Brotli-compressed, stored once.
struct EmbeddedBody {
  std::size_t offset;    // into EmbeddedTable::blob
  std::size_t size;      // compressed bytes
  std::size_t raw_size;  // bytes after decompression
};

// A key ("/index.html") and the body it is served with. Several keys may
// share one body. Entries are sorted by key (byte order).
struct EmbeddedEntry {
  std::string_view key;
  std::uint32_t body;
};

struct EmbeddedTable {
  std::string_view blob;
  const EmbeddedBody* bodies;
  std::size_t body_count;
  const EmbeddedEntry* entries;
  std::size_t entry_count;
};

// Defined by the generated source.
const EmbeddedTable& embedded_assets();

}  // namespace mb::assets
