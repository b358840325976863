#include "platform/input_order.h"

#include "config/embedded_assets.h"
#include "platform/host_window.h"

namespace velmor::platform {

namespace {

constexpr const char* kKeydownHandlerName = "velmorKeydownSeen";

// First listener on the window in the capture phase: the page's own handlers cannot hide a key
// from it. Only real keys count; a script's synthetic keydown was never in the view's queue.
constexpr const char* kKeydownCounterScript = R"JS((function () {
  "use strict";
  if (window.top !== window) return;
  window.addEventListener("keydown", function (event) {
    if (!event.isTrusted) return;
    var handlers = window.webkit && window.webkit.messageHandlers;
    if (handlers && handlers.velmorKeydownSeen) handlers.velmorKeydownSeen.postMessage(0);
  }, true);
})();
)JS";

bool keys_outstanding(const InputOrder& order) { return order.keys_seen < order.keys_sent; }

void stop_waiting_for_keys(InputOrder& order) {
  if (order.give_up) g_source_remove(order.give_up);
  order.give_up = 0;
}

// Hands the held events on in their order, straight away: a key typed after the press is sent
// to the page only once the page has answered the key before it, so the press goes first.
void release_held_pointer(HostWindow& window) {
  InputOrder& order = window.input_order;
  stop_waiting_for_keys(order);
  if (order.replaying) return;
  order.replaying = true;
  while (!order.held.empty()) {
    GdkEvent* event = order.held.front();
    order.held.pop_front();
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  order.replaying = false;
}

gboolean on_patience_over(gpointer self) {
  auto& window = *static_cast<HostWindow*>(self);
  window.input_order.give_up = 0;
  // Whatever the page did not report is taken as seen, so later presses are not held for it.
  window.input_order.keys_seen = window.input_order.keys_sent;
  release_held_pointer(window);
  return G_SOURCE_REMOVE;
}

void wait_for_page_keys(HostWindow& window) {
  InputOrder& order = window.input_order;
  stop_waiting_for_keys(order);
  order.give_up = g_timeout_add(kHeldPointerPatienceMs, on_patience_over, &window);
}

gboolean on_pointer_behind_keys(GtkWidget*, GdkEvent* event, gpointer self) {
  auto& window = *static_cast<HostWindow*>(self);
  InputOrder& order = window.input_order;
  if (order.replaying) return FALSE;
  if (order.held.empty()) {
    bool press = event->type == GDK_BUTTON_PRESS || event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS;
    if (!press || !keys_outstanding(order)) return FALSE;
    order.keys_before_held = order.keys_sent;
    wait_for_page_keys(window);
  }
  order.held.push_back(gdk_event_copy(event));
  return TRUE;
}

void on_keydown_seen(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self) {
  auto& window = *static_cast<HostWindow*>(self);
  InputOrder& order = window.input_order;
  if (order.keys_seen < order.keys_sent) order.keys_seen += 1;
  if (order.held.empty()) return;
  if (order.keys_seen >= order.keys_before_held)
    release_held_pointer(window);
  else
    wait_for_page_keys(window);
}

// A new document has none of the keys sent to the one before.
void on_load_forget_keys(WebKitWebView*, WebKitLoadEvent load_event, gpointer self) {
  if (load_event != WEBKIT_LOAD_COMMITTED) return;
  auto& window = *static_cast<HostWindow*>(self);
  window.input_order.keys_seen = window.input_order.keys_sent;
  release_held_pointer(window);
}

}  // namespace

void keep_pointer_behind_keys(HostWindow& window) {
  GtkWidget* view = GTK_WIDGET(window.view);
  gtk_widget_add_events(view, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK);
  // Before the view's own handlers, which run last.
  for (const char* signal : {"button-press-event", "button-release-event", "motion-notify-event", "scroll-event"})
    g_signal_connect(view, signal, G_CALLBACK(on_pointer_behind_keys), &window);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_forget_keys), &window);

  webkit_user_content_manager_register_script_message_handler(window.content_manager, kKeydownHandlerName);
  std::string signal = std::string("script-message-received::") + kKeydownHandlerName;
  g_signal_connect(window.content_manager, signal.c_str(), G_CALLBACK(on_keydown_seen), &window);
  WebKitUserScript* script = webkit_user_script_new(kKeydownCounterScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(window.content_manager, script);
  webkit_user_script_unref(script);
}

void forget_input_order(HostWindow& window) {
  InputOrder& order = window.input_order;
  stop_waiting_for_keys(order);
  for (GdkEvent* event : order.held) gdk_event_free(event);
  order.held.clear();
  if (window.content_manager)
    webkit_user_content_manager_unregister_script_message_handler(window.content_manager, kKeydownHandlerName);
}

void note_key_sent(HostWindow& window) { window.input_order.keys_sent += 1; }

const std::string& keydown_counter_script_hash() {
  static const std::string hash = script_hash_source(kKeydownCounterScript);
  return hash;
}

}  // namespace velmor::platform
