// The time a window asks the window manager for the focus with (X11's focus-stealing rules).
#include "platform/host.h"

// Last: the X11 headers define macros (None, Status) that clash with names above.
#include <gdk/gdkx.h>

namespace velmor::platform {

guint32 Host::focus_request_time() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return GDK_CURRENT_TIME;
  guint32 own = gdk_x11_display_get_user_time(display);
  if (shortcut_press_time_ == 0) return own;
  // X server times wrap around: the later of two is the one less than half the range ahead.
  return static_cast<gint32>(shortcut_press_time_ - own) > 0 ? shortcut_press_time_ : own;
}

}  // namespace velmor::platform
