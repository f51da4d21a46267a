#pragma once
// The web engine's memory: the app is one page left open all day, so what the
// engine does by default for a browser is measured against it (see
// bench/desktop-memory) and changed only where that pays.
#include <webkit2/webkit2.h>

namespace mb::platform::gtk {

/**
 * On a display without a GPU (a virtual framebuffer, a remote session, a VM
 * without 3D) accelerated compositing runs through a software GL rasteriser
 * whose buffers cost the web process about 175 MiB; the page is drawn in
 * software directly there instead. With a GPU the engine's default stays.
 */
void draw_in_software_without_gpu(WebKitSettings* settings);

}  // namespace mb::platform::gtk
