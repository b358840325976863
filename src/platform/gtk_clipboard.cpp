#include "platform/gtk_clipboard.h"

#include <memory>

#include <gtk/gtk.h>

#include "platform/host.h"
#include "platform/main_thread.h"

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
  using Done = std::function<void(std::optional<std::string>)>;
  gtk_clipboard_request_contents(
      system_clipboard(), gdk_atom_intern(type.c_str(), FALSE),
      [](GtkClipboard*, GtkSelectionData* selection, gpointer data) {
        auto done = take_back<Done>(data);
        gint length = selection ? gtk_selection_data_get_length(selection) : -1;
        if (length < 0) return (*done)(std::nullopt);
        const guchar* bytes = gtk_selection_data_get_data(selection);
        (*done)(std::string(reinterpret_cast<const char*>(bytes), bytes ? static_cast<std::size_t>(length) : 0));
      },
      hand_over<Done>(std::move(done)));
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
