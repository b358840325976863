/*
 * Remembers the last pointer press on a window's web view so that a later request can start a
 * window move from it, and supplies the page script that reports double clicks on a drag region.
 * The signal handlers only record and let the event go on to the page; start_window_drag then uses
 * up the recorded press. The script's text is also hashed, so injection and hash must come from
 * the same constant.
 */
#include "platform/pointer_drag.h"

#include "platform/bridge_script.h"
#include "platform/host_window.h"
#include "config/embedded_assets.h"

namespace velmor::platform {

namespace {

// The second click of a double click on a drag region, released where it was pressed,
// toggles maximise. The element hit must carry the attribute itself, so buttons inside a strip
// stay buttons. Single presses are the page's own business.
constexpr const char* kDragRegionScript = R"JS((function () {
  "use strict";
  if (window.top !== window) return;
  // The bridge is put in afresh at each load, after this script: look it up when needed.
  var pressed = null;
  window.addEventListener("mousedown", function (event) {
    var target = event.target;
    pressed = event.button === 0 && event.detail === 2 && target instanceof Element &&
      target.hasAttribute("data-velmor-drag-region") ? { x: event.screenX, y: event.screenY } : null;
  }, true);
  window.addEventListener("mouseup", function (event) {
    var press = pressed;
    pressed = null;
    if (!press || event.button !== 0 || event.screenX !== press.x || event.screenY !== press.y) return;
    var bridge = window.__VELMOR__;
    if (bridge) bridge.post({ kind: "shell", op: "window.internal_toggle_maximize", args: {} });
  }, true);
})();
)JS";

gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto& window = *static_cast<HostWindow*>(self);
  if (event->type == GDK_BUTTON_PRESS || event->type == GDK_2BUTTON_PRESS)
    window.press = PointerPress{true, event->button, event->x_root, event->y_root, event->time};
  // FALSE lets WebKit handle the press as usual; the record is made first, so it is ready when the
  // page asks for a drag.
  return FALSE;
}

gboolean on_release(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto& window = *static_cast<HostWindow*>(self);
  // Only the remembered button ends the press: after button 1 and then button 3 go down, releasing
  // 1 leaves the record of 3 standing.
  if (event->button == window.press.button) window.press.down = false;
  return FALSE;
}

}  // namespace

void track_pointer_presses(HostWindow& window) {
  GtkWidget* view = GTK_WIDGET(window.view);
  gtk_widget_add_events(view, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), &window);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_release), &window);
}

bool start_window_drag(HostWindow& window) {
  const PointerPress& press = window.press;
  if (!press.down) return false;
  // A recorded press starts at most one move. `press` refers to the same record, so its button,
  // position and time remain readable below.
  window.press.down = false;
  gtk_window_begin_move_drag(window.gtk_window, static_cast<gint>(press.button), static_cast<gint>(press.root_x),
                             static_cast<gint>(press.root_y), press.time);
  return true;
}

void toggle_maximized(HostWindow& window) {
  if (window.is_maximized())
    gtk_window_unmaximize(window.gtk_window);
  else
    gtk_window_maximize(window.gtk_window);
}

void add_drag_region_script(WebKitUserContentManager* manager) {
  WebKitUserScript* script = webkit_user_script_new(kDragRegionScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

const std::string& drag_region_script_hash() {
  // Computed on the first call and kept, as the text never changes while the program runs.
  static const std::string hash = script_hash_source(kDragRegionScript);
  return hash;
}

}  // namespace velmor::platform
