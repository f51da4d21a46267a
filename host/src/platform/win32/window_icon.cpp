/*
 * Draws the application icon as RGBA pixels, copies them into a 32-bit colour bitmap, pairs that
 * with a blank mask and has Windows build an icon from the two. Bitmaps and icon are held by
 * owning pointers, so an early return frees what was made so far, and a null result means a step
 * failed.
 */
#include "platform/win32/window_icon.hpp"

#include <algorithm>
#include <cstring>

#include "icon/app_icon.hpp"

namespace mb::platform::win32 {
namespace {

struct ObjectDelete {
  void operator()(HGDIOBJ object) const {
    if (object != nullptr) DeleteObject(object);
  }
};
using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, ObjectDelete>;

// Rounds up to a whole multiple of the grid. With a grid of 16, 20 becomes (20 + 15) / 16 * 16 =
// 32, 16 stays 16, and zero or less gives 16.
int on_grid(int pixels) {
  const int grid = icon::kGridSize;
  return std::max(grid, (pixels + grid - 1) / grid * grid);
}

}  // namespace

UniqueIcon make_app_icon(int pixels) {
  const int size = on_grid(pixels);
  const std::vector<std::uint8_t> rgba = icon::render_rgba(size);

  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = size;
  header.bV5Height = -size;  // top-down, as the pixels are
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  // These masks put blue in the lowest byte, so the bytes in memory run blue, green, red, alpha.
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  UniqueBitmap color(CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                      nullptr, 0));
  ReleaseDC(nullptr, screen);
  if (!color || bits == nullptr) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {  // RGBA to BGRA
    out[i] = rgba[i + 2];
    out[i + 1] = rgba[i + 1];
    out[i + 2] = rgba[i];
    out[i + 3] = rgba[i + 3];
  }
  // The alpha channel shapes the icon; the mask is only required to exist.
  const std::vector<std::uint8_t> clear(static_cast<std::size_t>((size + 15) / 16 * 2 * size), 0);
  // CreateBitmap expects rows padded to 16 bits: at size 48 that is 6 bytes a row and 288 in all.
  UniqueBitmap mask(CreateBitmap(size, size, 1, 1, clear.data()));
  if (!mask) return nullptr;
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color.get();
  info.hbmMask = mask.get();
  // CreateIconIndirect copies both bitmaps, so they can be freed on return.
  return UniqueIcon(CreateIconIndirect(&info));
}

int small_icon_size(UINT dpi) { return GetSystemMetricsForDpi(SM_CXSMICON, dpi); }
int large_icon_size(UINT dpi) { return GetSystemMetricsForDpi(SM_CXICON, dpi); }

}  // namespace mb::platform::win32
