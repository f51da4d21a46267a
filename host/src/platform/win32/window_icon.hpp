// The application icon as a Win32 icon handle, drawn from the same pixel
// grid as every other rendition, at the size the system asks for.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace mb::platform::win32 {

struct IconDestroy {
  void operator()(HICON icon) const {
    if (icon != nullptr) DestroyIcon(icon);
  }
};
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDestroy>;

// `pixels` is rounded up to the grid's next whole multiple (at least 16).
UniqueIcon make_app_icon(int pixels);

// The sizes of the window's small and large icons at `dpi`.
int small_icon_size(UINT dpi);
int large_icon_size(UINT dpi);

}  // namespace mb::platform::win32
