/*
 * Tells the page about files dragged over its web view from outside the application, and holds a
 * drop open until it is answered. The first motion asks for the URI list; once that names files,
 * the page gets "enter", then "over" as the pointer moves, and "leave" or "drop" at the end.
 * window.drop describes the current drag and is wiped by reset, while window.drop_answer outlives
 * it, keeping the drag context until finish_file_drop is called by the host, the timeout or a
 * later drop.
 */
#include "platform/file_drop.h"

#include <string>

#include "platform/host_window.h"
#include "platform/events.h"
#include "platform/host.h"
#include "host_ops/chosen_answers.h"
#include "host_ops/uri_list.h"

namespace velmor::platform {

namespace {

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_uri_list(GdkDragContext* context) {
  for (GList* it = gdk_drag_context_list_targets(context); it; it = it->next)
    if (GDK_POINTER_TO_ATOM(it->data) == uri_list_atom()) return true;
  return false;
}

// The page maps the point to its content, so it goes in CSS pixels: the widget's pixels over the
// web view's zoom.
Json position(HostWindow& window, int x, int y) {
  double zoom = webkit_web_view_get_zoom_level(window.view);
  // Written as a negation so that NaN also falls back to 1. At zoom 1.5, a widget x of 300 becomes
  // 200.
  if (!(zoom > 0)) zoom = 1;
  return Json{{"x", x / zoom}, {"y", y / zoom}};
}

void report(HostWindow& window, const char* type, const Json& extra = Json::object()) {
  Json payload{{"type", type}};
  for (const auto& [key, value] : extra.items()) payload[key] = value;
  deliver_event(window, kDragDropEvent, event_payload_text(payload));
}

void cancel_pending_leave(HostWindow& window) {
  if (window.drop.leave_source) g_source_remove(window.drop.leave_source);
  window.drop.leave_source = 0;
}

// The idle source goes first: overwriting the state would lose its id, and leave_later would still
// run.
void reset(HostWindow& window) {
  cancel_pending_leave(window);
  window.drop = FileDropState{};
}

gboolean answer_timed_out(gpointer self);

// A drag from elsewhere that offers a URI list: its data tells whether it carries files, so
// the first motion asks for it and answers "no action" until it is known.
gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer self) {
  auto& window = *static_cast<HostWindow*>(self);
  FileDropState& drop = window.drop;
  if (!drop.requested) {
    // A source widget means the drag began inside this application; those, and drags without a URI
    // list, are left to the web view.
    if (gtk_drag_get_source_widget(context) || !offers_uri_list(context)) return FALSE;
    drop.requested = true;
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    return TRUE;
  }
  // Either the data has not arrived yet or it named no files. Since requested stays set, the data
  // is not asked for again during this drag.
  if (!drop.ours) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  report(window, "over", Json{{"position", position(window, x, y)}});
  return TRUE;
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer self) {
  auto& window = *static_cast<HostWindow*>(self);
  if (!window.drop.ours) return FALSE;
  cancel_pending_leave(window);
  // The data is fetched a second time for the drop itself; this flag tells on_data to finish the
  // drop instead of reporting "enter".
  window.drop.dropping = true;
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint,
             guint time, gpointer self) {
  auto& window = *static_cast<HostWindow*>(self);
  FileDropState& drop = window.drop;
  if (!drop.requested) return;  // the web view's own request
  // Keeps the web view's own handler from taking data it did not ask for.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::string text;
  if (gtk_selection_data_get_length(data) > 0)
    text.assign(reinterpret_cast<const char*>(gtk_selection_data_get_data(data)),
                static_cast<std::size_t>(gtk_selection_data_get_length(data)));
  if (drop.dropping) {
    finish_file_drop(window, false);  // an earlier drop still unanswered
    if (deliver_dropped_uri_list(window, text, x, y) > 0) {
      // GTK's drag context must outlive this handler, so a reference is held until
      // finish_file_drop releases it. The source application waits for that answer.
      window.drop_answer.context = GDK_DRAG_CONTEXT(g_object_ref(context));
      window.drop_answer.time = time;
      window.drop_answer.timeout = g_timeout_add(kDropAnswerTimeoutMs, answer_timed_out, &window);
    } else {
      gtk_drag_finish(context, FALSE, FALSE, time);
    }
    reset(window);
    return;
  }
  drop.paths = file_paths_of_uri_list(text);
  drop.ours = !drop.paths.empty();
  if (!drop.ours) return;
  drop.entered = true;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  report(window, "enter", Json{{"paths", drop.paths}, {"position", position(window, x, y)}});
}

gboolean answer_timed_out(gpointer self) {
  auto& window = *static_cast<HostWindow*>(self);
  // The source ends by returning G_SOURCE_REMOVE, so its id is cleared first; otherwise
  // finish_file_drop would remove it as well.
  window.drop_answer.timeout = 0;
  finish_file_drop(window, false);
  return G_SOURCE_REMOVE;
}

gboolean leave_later(gpointer self) {
  auto& window = *static_cast<HostWindow*>(self);
  window.drop.leave_source = 0;
  // A drag that never named files sent no "enter", so the page gets no "leave" for it either.
  if (window.drop.entered) report(window, "leave");
  reset(window);
  return G_SOURCE_REMOVE;
}

// GTK sends "leave" just before "drop" too, so a departure is only known once no drop follows.
void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer self) {
  auto& window = *static_cast<HostWindow*>(self);
  // One pending idle call is enough, and on_drop cancels it when the drop does follow.
  if (window.drop.dropping || window.drop.leave_source || !window.drop.requested) return;
  window.drop.leave_source = g_idle_add(leave_later, &window);
}

}  // namespace

void accept_file_drops(HostWindow& window) {
  GtkWidget* view = GTK_WIDGET(window.view);
  // Connected before the class handlers run, so a handled drag never reaches the web view.
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), &window);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), &window);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), &window);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), &window);
}

// The idle and timeout sources hold a plain pointer to the window, so both must be gone before the
// window is.
void forget_file_drop(HostWindow& window) {
  cancel_pending_leave(window);
  finish_file_drop(window, false);
}

void finish_file_drop(HostWindow& window, bool inserted) {
  DropAnswerState& answer = window.drop_answer;
  if (answer.timeout) g_source_remove(answer.timeout);
  answer.timeout = 0;
  // Repeated calls are harmless: once the context is cleared, a late answer stops here, and GTK
  // hears only one result per drop.
  if (!answer.context) return;
  gtk_drag_finish(answer.context, inserted ? TRUE : FALSE, FALSE, answer.time);
  g_object_unref(answer.context);
  answer.context = nullptr;
}

// Returns how many files the page was told about. On 0 nothing was sent, so on_data ends the drag
// at once as failed.
std::size_t deliver_dropped_uri_list(HostWindow& window, std::string_view uri_list, int x, int y) {
  std::vector<std::string> paths = file_paths_of_uri_list(uri_list);
  if (paths.empty()) return 0;
  // Dropped files are the user's choice: the imports may read them.
  if (AppState* state = window.host.state()) remember_dropped_files(state->chosen_paths, paths);
  window.drop_answer.last.reset();
  report(window, "drop", Json{{"paths", paths}, {"position", position(window, x, y)}});
  return paths.size();
}

}  // namespace velmor::platform
