/*
 * Checks the icon renderer's bytes without an image library: PNGs by their size fields, chunk
 * layout and checksums, raw pixels by comparing two sizes, and the ICO file by its header. The
 * chunk test relies on crc32, which is pinned to a known value first.
 */
#include "icon/app_icon.hpp"

#include <gtest/gtest.h>

namespace {

// Reads a big-endian number, as PNG stores them; at + 3 must lie within s. Without the unsigned
// cast a byte such as 0x89 could be sign-extended over the higher ones.
std::uint32_t be32(const std::string& s, std::size_t at) {
  return (std::uint32_t(static_cast<unsigned char>(s[at])) << 24) |
         (std::uint32_t(static_cast<unsigned char>(s[at + 1])) << 16) |
         (std::uint32_t(static_cast<unsigned char>(s[at + 2])) << 8) | std::uint32_t(static_cast<unsigned char>(s[at + 3]));
}

TEST(Icon, Crc32MatchesTheStandardCheckValue) {
  const std::string check = "123456789";
  EXPECT_EQ(mb::icon::crc32(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0xCBF43926u);
}

TEST(Icon, PngsHaveTheirSizeAndValidChunks) {
  for (int size : mb::icon::kSizes) {
    const std::string png = mb::icon::render_png(size);
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(png, 16), static_cast<std::uint32_t>(size));
    EXPECT_EQ(be32(png, 20), static_cast<std::uint32_t>(size));
    // Walk the chunks and check every CRC.
    std::size_t at = 8;
    std::string last;
    // Length, type and checksum take 4 bytes each, so a chunk without data, such as IEND, has 12.
    while (at + 12 <= png.size()) {
      const std::uint32_t length = be32(png, at);
      ASSERT_LE(at + 12 + length, png.size());
      const auto* typed = reinterpret_cast<const std::uint8_t*>(png.data() + at + 4);
      // The checksum covers the type and the data but not the length field.
      EXPECT_EQ(mb::icon::crc32(typed, length + 4), be32(png, at + 8 + length));
      last = png.substr(at + 4, 4);
      at += 12 + length;
    }
    EXPECT_EQ(at, png.size());
    EXPECT_EQ(last, "IEND");
  }
}

TEST(Icon, ScalesTheGridByWholePixels) {
  const auto small = mb::icon::render_rgba(32);
  const auto large = mb::icon::render_rgba(256);
  // Pixel (x, y) of the 32 rendition equals pixel (8x, 8y) of the 256 one.
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      for (int c = 0; c < 4; ++c) {
        // Four bytes a pixel, no row padding: pixel (1, 2) starts at (2 * 32 + 1) * 4 = 260 in the
        // small one and at (16 * 256 + 8) * 4 = 16416 in the large.
        ASSERT_EQ(small[(y * 32 + x) * 4 + c], large[((y * 8) * 256 + x * 8) * 4 + c]);
      }
    }
  }
  EXPECT_EQ(small[3], 0) << "corners are transparent";
  EXPECT_EQ(small[(16 * 32 + 16) * 4 + 3], 255) << "the middle is opaque";
}

TEST(Icon, TheIcoFileListsEveryRendition) {
  const std::string ico = mb::icon::render_ico();
  ASSERT_GE(ico.size(), 6u);
  EXPECT_EQ(ico[2], 1);
  EXPECT_EQ(static_cast<unsigned char>(ico[4]), std::size(mb::icon::kSizes));
}

}  // namespace
