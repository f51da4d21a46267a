/*
 * Draws the icon from a character grid and packs it as PNG or ICO without an image library. Grid
 * letters become RGBA pixels, the pixels become filtered rows in a zlib stream, and the stream
 * goes into checksummed PNG chunks. The ICO form is a directory followed by one whole PNG per
 * size. PNG numbers are written high byte first, while ICO and deflate numbers are low byte first,
 * hence the two families of put functions.
 */
#include "icon/app_icon.hpp"

#include <array>
#include <string_view>

namespace mb::icon {
namespace {

// A bright sprout of moss under a small sun, on a dark tile.
constexpr std::array<std::string_view, kGridSize> kGrid{
    "................",
    "..kkkkkkkkkkkk..",
    ".kddddddddddddk.",
    ".kddddddddyyddk.",
    ".kdddddddyyyydk.",
    ".kddddddddyyddk.",
    ".kdddlldddddddk.",
    ".kddlgglddddddk.",
    ".kdddlggdlldddk.",
    ".kddddggllgdddk.",
    ".kdddddgggddddk.",
    ".kddddddgdddddk.",
    ".kbbbbbbgbbbbbk.",
    ".kbbmbbbbbbmbbk.",
    "..kkkkkkkkkkkk..",
    "................",
};

// Checks the row widths at compile time. A missing row fails too, because the array would fill it
// with an empty view.
constexpr bool grid_is_square() {
  for (auto row : kGrid) {
    if (row.size() != kGridSize) return false;
  }
  return true;
}
static_assert(grid_is_square());

struct Rgba {
  std::uint8_t r, g, b, a;
};

// Any character without a case, '.' among them, is fully transparent.
Rgba colour(char c) {
  switch (c) {
    case 'k': return {0x14, 0x21, 0x1b, 0xFF};  // outline
    case 'd': return {0x22, 0x3a, 0x2e, 0xFF};  // tile
    case 'g': return {0x4f, 0xb0, 0x5a, 0xFF};  // moss
    case 'l': return {0xa8, 0xe6, 0x7c, 0xFF};  // bright moss
    case 'y': return {0xff, 0xd8, 0x5c, 0xFF};  // sun
    case 'b': return {0x6b, 0x48, 0x2c, 0xFF};  // soil
    case 'm': return {0x8f, 0x66, 0x40, 0xFF};  // pebble
    default: return {0, 0, 0, 0};
  }
}

// 0x01020304 is written as 01 02 03 04.
void put_u32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

// 0x0102 is written as 02 01.
void put_le16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void put_le32(std::string& out, std::uint32_t v) {
  put_le16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put_le16(out, static_cast<std::uint16_t>(v >> 16));
}

// The length counts the data alone, but the checksum covers the type and the data, which is why
// they are joined first.
void put_chunk(std::string& out, std::string_view type, const std::string& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  std::string typed(type);
  typed += data;
  out += typed;
  put_u32(out, crc32(reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size()));
}

// zlib stream with stored (uncompressed) deflate blocks: small code, exact
// output, and icons are tiny anyway.
std::string zlib_stored(const std::string& raw) {
  std::string out("\x78\x01", 2);
  std::size_t pos = 0;
  // The body runs at least once, so empty input still gets the final block a deflate stream needs.
  do {
    // A stored block keeps its length in 16 bits, so 65535 bytes is the most it can hold.
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    const bool last = pos + n == raw.size();
    out.push_back(static_cast<char>(last ? 1 : 0));
    put_le16(out, static_cast<std::uint16_t>(n));
    // The length is followed by its complement as a check: n = 5 gives 05 00 FA FF.
    put_le16(out, static_cast<std::uint16_t>(~n & 0xFFFF));
    out.append(raw, pos, n);
    pos += n;
  } while (pos < raw.size());
  // Adler-32 of the uncompressed bytes, which closes a zlib stream. For the single byte 97, a and
  // b both end at 98, giving 0x00620062.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put_u32(out, (b << 16) | a);
  return out;
}

}  // namespace

// Inverting on entry and exit lets a caller pass an earlier result as `crc` to carry on over the
// next piece of data.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0u - 1u is all ones and 0u - 0u is zero, so the polynomial is applied only when the low bit
    // is set, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Enlarges the grid by whole steps, so `size` has to be a positive multiple of kGridSize; zero or
// a positive size that is no multiple returns the zeroed, transparent buffer. At size 32 each cell
// covers 2 by 2 pixels, and pixel x = 5, y = 9 takes column 2 of row 4.
std::vector<std::uint8_t> render_rgba(int size) {
  const int scale = size / kGridSize;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4, 0);
  if (scale <= 0 || size % kGridSize != 0) return out;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const std::string_view row = kGrid[static_cast<std::size_t>(y / scale)];
      const auto col = static_cast<std::size_t>(x / scale);
      const Rgba c = colour(col < row.size() ? row[col] : '.');
      std::uint8_t* p = &out[(static_cast<std::size_t>(y) * size + x) * 4];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = c.a;
    }
  }
  return out;
}

// `rgba` must hold width * height * 4 bytes, rows from the top without padding; the size is not
// checked here.
std::string encode_png(int width, int height, const std::vector<std::uint8_t>& rgba) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  put_u32(ihdr, static_cast<std::uint32_t>(width));
  put_u32(ihdr, static_cast<std::uint32_t>(height));
  // The explicit length is needed because the text contains null bytes, where a plain C string
  // would end.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  put_chunk(out, "IHDR", ihdr);
  std::string raw;
  const auto stride = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    raw.push_back('\0');  // filter: none
    raw.append(reinterpret_cast<const char*>(rgba.data()) + y * stride, stride);
  }
  // Each row adds one filter byte, so a 256 by 256 image gives 256 * 1025 = 262400 raw bytes,
  // stored in five blocks.
  put_chunk(out, "IDAT", zlib_stored(raw));
  put_chunk(out, "IEND", "");
  return out;
}

std::string render_png(int size) { return encode_png(size, size, render_rgba(size)); }

std::string render_ico() {
  std::vector<std::string> images;
  // Every image is encoded before the directory is written, because the entries need the finished
  // byte counts.
  for (int size : kSizes) images.push_back(render_png(size));
  std::string out;
  put_le16(out, 0);
  put_le16(out, 1);  // icon
  put_le16(out, static_cast<std::uint16_t>(images.size()));
  // The images start after the 6-byte header and one 16-byte entry each: with two images the first
  // lies at 6 + 32 = 38.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int size = kSizes[i];
    out.push_back(static_cast<char>(size >= 256 ? 0 : size));  // 0 means 256
    out.push_back(static_cast<char>(size >= 256 ? 0 : size));
    out.push_back(0);  // no palette
    out.push_back(0);
    put_le16(out, 1);   // planes
    put_le16(out, 32);  // bits per pixel
    put_le32(out, static_cast<std::uint32_t>(images[i].size()));
    put_le32(out, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  // The order must match the directory, since the offsets were added up in that order.
  for (const auto& img : images) out += img;
  return out;
}

}  // namespace mb::icon
