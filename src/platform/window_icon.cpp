/*
 * Hands the compiled-in pixels to GTK as the default window icon.
 */
#include "platform/window_icon.h"

#include <gtk/gtk.h>

namespace velmor::platform {

void set_default_window_icon() {
  // The pixels are not copied; each row takes 32 * 4 = 128 bytes.
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(kWindowIconRgba, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4, nullptr,
                                             nullptr);
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
}

}  // namespace velmor::platform
