#include "platform/run_events.h"

#include <csignal>
#include <string>
#include <cstdio>
#include <vector>

#include <glib-unix.h>

#include "platform/desktop_notice.h"
#include "platform/host.h"
#include "platform/events.h"
#include "platform/host_window.h"
#include "platform/restart.h"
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
    if (!on_close_requested(host, *state, window.label())) return FALSE;
    // Nothing on screen says the program still runs: the first time, a notification does.
    if (!window.is_visible()) notice_running_without_window(host);
    return TRUE;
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

namespace {

// Every window closed (regardless of close-request listeners), then the loop ended.
void close_all_and_quit(Host& host) {
  if (host.quit_deadline) {
    g_source_remove(host.quit_deadline);
    host.quit_deadline = 0;
  }
  host.quit_waiting.clear();
  host.quit_closing = true;
  // Closing the windows below ends in quit_application again, through the main window's
  // destruction; it then only ends the loop.
  std::vector<GtkWindow*> windows;
  host.for_each_window([&](HostWindow& window) { windows.push_back(GTK_WINDOW(g_object_ref(window.gtk_window))); });
  for (GtkWindow* window : windows) {
    close_now(window);
    g_object_unref(window);
  }
  g_application_quit(G_APPLICATION(host.application));
}

void mark_exiting(Host& host) {
  if (AppState* state = host.state(); state && !state->app_exiting) {
    on_exit_requested(*state);
    save_at_exit(host);
  }
}

// Asks every page that listens for the quit to write what it has pending; false when none does.
bool ask_pages_to_flush(Host& host) {
  std::string payload = event_payload_text(OrderedJson::object());
  host.for_each_window([&](HostWindow& window) {
    if (!window.events.ready || window.quit_request_listeners <= 0) return;
    host.quit_waiting.insert(window.label());
    deliver_event(window, kQuitRequestedEvent, payload);
  });
  return !host.quit_waiting.empty();
}

gboolean on_quit_deadline(gpointer data);

void arm_flush_deadline(Host& host) { host.quit_deadline = g_timeout_add(kQuitFlushLimitMs, on_quit_deadline, &host); }

// A restart's flush has ended: every page wrote its edits and the program quits to start again,
// or some stayed unsaved and it goes on running, its caller told.
void end_restart_flush(Host& host) {
  ShellDone done = std::move(*host.restart_flush);
  host.restart_flush.reset();
  if (host.quit_deadline) {
    g_source_remove(host.quit_deadline);
    host.quit_deadline = 0;
  }
  std::set<std::string, std::less<>> unsaved = std::move(host.restart_unsaved);
  for (const std::string& label : host.quit_waiting) unsaved.insert(label);
  host.quit_waiting.clear();
  host.restart_unsaved.clear();
  if (!unsaved.empty()) {
    std::string which;
    for (const std::string& label : unsaved) which += (which.empty() ? "" : ", ") + label;
    std::fprintf(stderr, "[window] not restarting: edits stayed unsaved in: %s\n", which.c_str());
    done(Json{{"unsaved", true}});
    return;
  }
  host.quitting = true;
  host.restart_after_exit = true;
  mark_exiting(host);
  close_all_and_quit(host);
}

gboolean on_quit_deadline(gpointer data) {
  auto& host = *static_cast<Host*>(data);
  host.quit_deadline = 0;
  std::string late;
  for (const std::string& label : host.quit_waiting) late += (late.empty() ? "" : ", ") + label;
  if (host.restart_flush) {
    std::fprintf(stderr, "[window] no answer in time from: %s\n", late.c_str());
    end_restart_flush(host);
    return G_SOURCE_REMOVE;
  }
  std::fprintf(stderr, "[window] quitting without waiting longer for the pending writes of: %s\n", late.c_str());
  close_all_and_quit(host);
  return G_SOURCE_REMOVE;
}

// Not from inside the call that answered: its reply goes out first, and the window may be the
// caller's own.
gboolean on_pages_ready(gpointer data) {
  auto& host = *static_cast<Host*>(data);
  if (host.restart_flush) {
    if (host.quit_waiting.empty()) end_restart_flush(host);
  } else if (!host.quit_closing) {
    close_all_and_quit(host);
  }
  return G_SOURCE_REMOVE;
}

void no_longer_waiting(Host& host, std::string_view label) {
  if (host.quit_closing || !host.quit_deadline) return;
  auto it = host.quit_waiting.find(label);
  if (it == host.quit_waiting.end()) return;
  host.quit_waiting.erase(it);
  if (host.quit_waiting.empty()) g_idle_add(on_pages_ready, &host);
}

}  // namespace

void quit_application(Host& host) {
  if (!host.quitting) {
    host.quitting = true;
    // A quit asked for during a restart's flush is a quit: the pages asked already are waited for.
    if (host.restart_flush) {
      ShellDone done = std::move(*host.restart_flush);
      host.restart_flush.reset();
      host.restart_unsaved.clear();
      done(std::string("The program is quitting"));
      mark_exiting(host);
      if (host.quit_waiting.empty()) return close_all_and_quit(host);
      return;
    }
    mark_exiting(host);
    // What was typed last waits in the pages' save timers: each page that listens writes it now.
    if (!ask_pages_to_flush(host)) return close_all_and_quit(host);
    arm_flush_deadline(host);
    return;
  }
  // Asked again while the pages write (a second Quit, the main window destroyed): the quit
  // already under way goes on. Once the windows are being closed, the loop ends.
  if (host.quit_closing) g_application_quit(G_APPLICATION(host.application));
}

void restart_after_flush(Host& host, ShellDone done) {
  if (host.quitting) return done(std::string("The program is quitting"));
  if (host.restart_flush) return done(std::string("The program is being restarted already"));
  if (auto refused = restart_refused()) return done(*refused);
  host.restart_flush = std::move(done);
  host.restart_unsaved.clear();
  if (!ask_pages_to_flush(host)) {
    end_restart_flush(host);
    return;
  }
  arm_flush_deadline(host);
}

void page_ready_to_quit(HostWindow& window, bool saved) {
  Host& host = window.host;
  if (!saved && host.restart_flush && host.quit_waiting.count(window.label())) host.restart_unsaved.insert(window.label());
  no_longer_waiting(host, window.label());
}

void window_gone_while_quitting(Host& host, std::string_view label) { no_longer_waiting(host, label); }

}  // namespace velmor::platform
