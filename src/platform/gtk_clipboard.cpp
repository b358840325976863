#include "platform/gtk_clipboard.h"

#include <memory>

#include <gtk/gtk.h>

#include "platform/host.h"
#include "platform/main_thread.h"
#include "vault/file_io.h"

namespace velmor::platform {

namespace {

GtkClipboard* system_clipboard() {
  expect_main_thread("the clipboard");
  return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
}

// What the clipboard holds while this program owns it; GTK frees it through `clear_owned`.
struct OwnedContents {
  std::vector<ClipboardEntry> entries;
};

void provide_owned(GtkClipboard*, GtkSelectionData* selection, guint index, gpointer data) {
  auto* owned = static_cast<OwnedContents*>(data);
  if (index >= owned->entries.size()) return;
  const ClipboardEntry& entry = owned->entries[index];
  gtk_selection_data_set(selection, gdk_atom_intern(entry.type.c_str(), FALSE), 8,
                         reinterpret_cast<const guchar*>(entry.bytes.data()), static_cast<gint>(entry.bytes.size()));
}

void clear_owned(GtkClipboard*, gpointer data) { delete static_cast<OwnedContents*>(data); }

template <class Done>
gpointer hand_over(Done done) {
  return new Done(std::move(done));
}

template <class Done>
std::unique_ptr<Done> take_back(gpointer data) {
  return std::unique_ptr<Done>(static_cast<Done*>(data));
}

// A read whose owner has not finished by then fails: a stalled owner must not leave a paste
// waiting for good. Large images take well under a second.
constexpr guint kDataReadTimeoutMs = 20'000;

// One clipboard read on a window of its own, ended by the owner's answer or the timeout.
struct DataRead {
  std::function<void(std::optional<std::string>)> done;
  GtkWidget* widget;
  guint timeout;
  GdkAtom target;
  guint start = 0;
};

gboolean destroy_later(gpointer widget) {
  gtk_widget_destroy(GTK_WIDGET(widget));  // also drops a transfer still running for it
  g_object_unref(widget);
  return G_SOURCE_REMOVE;
}

void finish_read(DataRead* read, std::optional<std::string> data) {
  if (read->timeout) g_source_remove(read->timeout);
  if (read->start) g_source_remove(read->start);
  g_signal_handlers_disconnect_by_data(read->widget, read);
  // Not inside its own signal emission.
  g_idle_add(destroy_later, read->widget);
  std::unique_ptr<DataRead> owned(read);
  owned->done(std::move(data));
}

void data_received(GtkWidget*, GtkSelectionData* selection, guint, gpointer data) {
  auto* read = static_cast<DataRead*>(data);
  gint length = selection ? gtk_selection_data_get_length(selection) : -1;
  if (length < 0) return finish_read(read, std::nullopt);
  const guchar* bytes = gtk_selection_data_get_data(selection);
  finish_read(read, std::string(reinterpret_cast<const char*>(bytes), bytes ? static_cast<std::size_t>(length) : 0));
}

gboolean data_timed_out(gpointer data) {
  auto* read = static_cast<DataRead*>(data);
  read->timeout = 0;
  log_line("[clipboard] The clipboard's owner did not finish sending its data in time");
  finish_read(read, std::nullopt);
  return G_SOURCE_REMOVE;
}

gboolean start_read(gpointer data) {
  auto* read = static_cast<DataRead*>(data);
  read->start = 0;
  if (!gtk_selection_convert(read->widget, GDK_SELECTION_CLIPBOARD, read->target, GDK_CURRENT_TIME))
    finish_read(read, std::nullopt);
  return G_SOURCE_REMOVE;
}

}  // namespace

void GtkClipboardAccess::request_types(std::function<void(std::vector<std::string>)> done) {
  using Done = std::function<void(std::vector<std::string>)>;
  gtk_clipboard_request_targets(
      system_clipboard(),
      [](GtkClipboard*, GdkAtom* atoms, gint count, gpointer data) {
        auto done = take_back<Done>(data);
        std::vector<std::string> types;
        for (gint i = 0; atoms && i < count; ++i) {
          gchar* name = gdk_atom_name(atoms[i]);
          if (name) types.emplace_back(name);
          g_free(name);
        }
        (*done)(std::move(types));
      },
      hand_over<Done>(std::move(done)));
}

void GtkClipboardAccess::request_data(const std::string& type, std::function<void(std::optional<std::string>)> done) {
  // A window of its own for each read, asked from the main loop's next turn. An owner that
  // serves large data piecewise (xclip) takes the deletion of any property on a window it has
  // served piecewise before as the go-ahead for its next piece. GTK's clipboard reads from one
  // shared window and deletes a reply's property only after its callback has run; a read started
  // from that callback on the shared window, or at once, gets its first piece as if it were the
  // whole reply (the image cut at 1 MiB), or never hears the rest.
  auto* read = new DataRead{std::move(done), gtk_invisible_new(), 0, gdk_atom_intern(type.c_str(), FALSE)};
  g_object_ref_sink(read->widget);
  gtk_widget_realize(read->widget);
  g_signal_connect(read->widget, "selection-received", G_CALLBACK(data_received), read);
  read->timeout = g_timeout_add(kDataReadTimeoutMs, data_timed_out, read);
  read->start = g_idle_add(start_read, read);
}

void GtkClipboardAccess::request_text(std::function<void(std::optional<std::string>)> done) {
  using Done = std::function<void(std::optional<std::string>)>;
  gtk_clipboard_request_text(
      system_clipboard(),
      [](GtkClipboard*, const gchar* text, gpointer data) {
        auto done = take_back<Done>(data);
        (*done)(text ? std::optional<std::string>(text) : std::nullopt);
      },
      hand_over<Done>(std::move(done)));
}

bool GtkClipboardAccess::set_entries(std::vector<ClipboardEntry> entries) {
  GtkClipboard* board = system_clipboard();
  auto* owned = new OwnedContents{std::move(entries)};
  std::vector<GtkTargetEntry> targets;
  targets.reserve(owned->entries.size());
  for (std::size_t i = 0; i < owned->entries.size(); ++i)
    targets.push_back(GtkTargetEntry{const_cast<gchar*>(owned->entries[i].type.c_str()), 0, static_cast<guint>(i)});
  if (!gtk_clipboard_set_with_data(board, targets.data(), static_cast<guint>(targets.size()), provide_owned, clear_owned,
                                   owned)) {
    delete owned;  // GTK ignores both callbacks when it refuses
    gtk_clipboard_clear(board);
    return false;
  }
  // A clipboard manager may keep the image after the program ends.
  gtk_clipboard_set_can_store(board, targets.data(), static_cast<gint>(targets.size()));
  return true;
}

Clipboard* Host::clipboard() {
  static GtkClipboardAccess access;
  return &access;
}

}  // namespace velmor::platform
