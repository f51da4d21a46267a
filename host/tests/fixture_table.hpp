// A small asset table built in memory, for resolution tests that must not
// depend on what the UI build contains today.
#pragma once

#include <brotli/encode.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "assets/embedded.hpp"

namespace mb::testing {

// Compresses each distinct content once into a single blob and lets the entries refer to it by
// index. The table points into this object's vectors, so it is valid only while the object lives,
// and growing bodies() or entries() afterwards can leave it pointing at freed memory.
class FixtureTable {
 public:
  explicit FixtureTable(std::map<std::string, std::string> files) {
    std::map<std::string, std::uint32_t> seen;
    for (const auto& [key, content] : files) {
      // Equal contents share a body: a = "x", b = "x", c = "y" gives two bodies and the indices 0,
      // 0, 1.
      auto it = seen.find(content);
      if (it == seen.end()) {
        std::size_t size = BrotliEncoderMaxCompressedSize(content.size()) + 16;
        std::string out(size, '\0');
        BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                              reinterpret_cast<const uint8_t*>(content.data()), &size,
                              reinterpret_cast<uint8_t*>(out.data()));
        out.resize(size);
        // The offset is the blob's size before this body is added, so the append must come after.
        bodies_.push_back({blob_.size(), out.size(), content.size()});
        blob_ += out;
        it = seen.emplace(content, static_cast<std::uint32_t>(bodies_.size() - 1)).first;
      }
      keys_.push_back(key);
      body_of_.push_back(it->second);
    }
    // A second pass, once keys_ has stopped growing, since growth can move its strings.
    for (std::size_t i = 0; i < keys_.size(); ++i) entries_.push_back({keys_[i], body_of_[i]});
    table_ = {blob_, bodies_.data(), bodies_.size(), entries_.data(), entries_.size()};
  }
  // A copied table_ would still point into the source object's vectors.
  FixtureTable(const FixtureTable&) = delete;

  const assets::EmbeddedTable& table() const { return table_; }
  assets::EmbeddedTable& mutable_table() { return table_; }
  std::vector<assets::EmbeddedBody>& bodies() { return bodies_; }
  std::vector<assets::EmbeddedEntry>& entries() { return entries_; }
  std::string& blob() { return blob_; }

 private:
  std::string blob_;
  std::vector<assets::EmbeddedBody> bodies_;
  std::vector<std::string> keys_;  // std::map order: sorted
  std::vector<std::uint32_t> body_of_;
  std::vector<assets::EmbeddedEntry> entries_;
  assets::EmbeddedTable table_{};
};

}  // namespace mb::testing
