#include "platform/run_events.h"

#include <csignal>
#include <cstdio>
#include <vector>

#include <glib-unix.h>

#include "platform/host.h"
#include "platform/events.h"
#include "platform/host_window.h"
#include "platform/shell_ops.h"
#include "shell/window_lifecycle.h"

namespace velmor::platform {

namespace {

void save_at_exit(Host& host) {
  if (auto error = host.save_window_state())
    std::fprintf(stderr, "[window] failed to persist window state at exit: %s\n", error->c_str());
}

// A close as the window manager asks for it, delivered at once: the delete event, then the
// window's destruction unless a handler keeps it.
void close_now(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (!surface) {
    gtk_widget_destroy(GTK_WIDGET(window));
    return;
  }
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(surface));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// Other windows close unless their page listens for close requests: then the page is told and
// lets the window go itself (it saves first). Quitting closes them regardless.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& window = *static_cast<HostWindow*>(data);
  Host& host = window.host;
  if (window.label() == "main" || window.label() == "primary") {
    AppState* state = host.state();
    if (!state) return FALSE;
    return on_close_requested(host, *state, window.label()) ? TRUE : FALSE;
  }
  if (host.quitting || window.close_request_listeners <= 0 || !window.events.ready) return FALSE;
  deliver_event(window, kCloseRequestedEvent, event_payload_text(OrderedJson::object()));
  return TRUE;
}

// The primary instance's first activation follows its own start-up; every later one is a
// second launch of the program.
void on_activate(GApplication*, gpointer data) {
  static bool first = true;
  auto& host = *static_cast<Host*>(data);
  if (first || host.exit_status != 0) {
    first = false;
    return;
  }
  on_reopen(host);
}

// The loop has ended, by the quit path or by the session manager's stop.
void on_shutdown(GApplication*, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  AppState* state = host.state();
  if (!state) return;
  if (!state->app_exiting) {
    on_exit_requested(*state);
    save_at_exit(host);
  }
  on_exit(host, *state);
}

gboolean on_termination_signal(gpointer data) {
  quit_application(*static_cast<Host*>(data));
  return G_SOURCE_CONTINUE;
}

}  // namespace

void attach_run_events(Host& host) {
  // The session manager's end of session then quits through the loop's shutdown below.
  g_object_set(host.application, "register-session", TRUE, nullptr);
  g_signal_connect(host.application, "activate", G_CALLBACK(on_activate), &host);
  g_signal_connect(host.application, "shutdown", G_CALLBACK(on_shutdown), &host);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, on_termination_signal, &host);
}

void watch_close_requests(HostWindow& window) {
  g_signal_connect(window.gtk_window, "delete-event", G_CALLBACK(on_delete), &window);
}

void request_window_close(HostWindow& window) { close_now(window.gtk_window); }

void main_window_destroyed(Host& host) { quit_application(host); }

void quit_application(Host& host) {
  // Closing the windows below ends in this call again, through the main window's destruction.
  if (!host.quitting) {
    host.quitting = true;
    if (AppState* state = host.state(); state && !state->app_exiting) {
      on_exit_requested(*state);
      save_at_exit(host);
    }
    std::vector<GtkWindow*> windows;
    host.for_each_window([&](HostWindow& window) { windows.push_back(GTK_WINDOW(g_object_ref(window.gtk_window))); });
    for (GtkWindow* window : windows) {
      close_now(window);
      g_object_unref(window);
    }
  }
  g_application_quit(G_APPLICATION(host.application));
}

}  // namespace velmor::platform
