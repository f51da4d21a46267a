#include "platform/gtk/x11_time.hpp"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace mb::platform::gtk {

guint32 focus_timestamp(GtkWidget* window) {
#ifdef GDK_WINDOWING_X11
  // Window managers with focus-stealing prevention want a real timestamp.
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (gdk != nullptr && GDK_IS_X11_WINDOW(gdk)) return gdk_x11_get_server_time(gdk);
#else
  (void)window;
#endif
  return GDK_CURRENT_TIME;
}

}  // namespace mb::platform::gtk
