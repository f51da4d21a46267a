// The application icon: one 16 × 16 pixel-art grid, scaled by whole
// factors (nearest neighbour) to every size the desktop asks for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mb::icon {

inline constexpr int kGridSize = 16;
inline constexpr int kSizes[] = {32, 128, 256};

// RGBA, row-major, size × size; size must be a multiple of 16.
std::vector<std::uint8_t> render_rgba(int size);

// A PNG file of the icon at that size.
std::string render_png(int size);

// A Windows icon file holding the PNG renditions.
std::string render_ico();

// Encoders, exposed for tests.
std::string encode_png(int width, int height, const std::vector<std::uint8_t>& rgba);
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);

}  // namespace mb::icon
