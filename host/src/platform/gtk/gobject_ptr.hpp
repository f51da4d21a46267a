// Owning pointers for GLib/GObject handles.
#pragma once

#include <glib-object.h>

#include <memory>

namespace mb::platform::gtk {

// Gives up one reference, so a GObjectPtr must be built from a reference it owns; a borrowed
// pointer needs g_object_ref first, or another holder's reference is dropped.
struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* e) const {
    if (e != nullptr) g_error_free(e);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

}  // namespace mb::platform::gtk
