#include "platform/gtk/web_memory.hpp"

#include <filesystem>
#include <string>

namespace mb::platform::gtk {
namespace {

// A GPU that clients may render with shows up as a DRM render node.
bool has_render_node() {
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace

void draw_in_software_without_gpu(WebKitSettings* settings) {
  if (!has_render_node()) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

}  // namespace mb::platform::gtk
