#include "platform/key_routing.h"

#include "platform/host_window.h"
#include "platform/input_order.h"

namespace velmor::platform {

namespace {

gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  auto& window = *static_cast<HostWindow*>(data);
  GtkWidget* view = GTK_WIDGET(window.view);
  // Elsewhere (nothing focused, a dialog's widget) GTK's own order stands.
  if (gtk_window_get_focus(GTK_WINDOW(widget)) != view) return FALSE;
  // A new key: the view takes it and answers later. A key the page left unhandled comes back
  // here, and the view declines it the second time.
  if (gtk_widget_event(view, reinterpret_cast<GdkEvent*>(event))) {
    note_key_sent(window);
    return TRUE;
  }
  // The page did not want it: accelerators and mnemonics only. Letting GTK go on would hand
  // the key to the view once more, which would send it to the page as a new key.
  gtk_window_activate_key(GTK_WINDOW(widget), event);
  return TRUE;
}

}  // namespace

void route_keys_to_page_first(HostWindow& window) {
  g_signal_connect(window.gtk_window, "key-press-event", G_CALLBACK(on_key_press), &window);
}

}  // namespace velmor::platform
