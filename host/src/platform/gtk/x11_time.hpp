// The X server's current time for a window, kept in its own file because the
// X11 headers define macros (Status, None, Bool) that clash with our names.
#pragma once

#include <gtk/gtk.h>

namespace mb::platform::gtk {

// A timestamp for focus requests: the server time on X11, GDK_CURRENT_TIME
// elsewhere.
guint32 focus_timestamp(GtkWidget* window);

}  // namespace mb::platform::gtk
