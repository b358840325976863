/*
 * Turns the id of a chosen menu item into a named event and sends it to the window or windows that
 * should react. handle_menu_event asks menu_event_for, which finds the id in a fixed table, builds
 * the payload and takes the scope from scope_of. The scope and the label of the asking window then
 * decide between one window and all of them. The tables are constants and nothing is remembered
 * between calls.
 */
#include "shell/menu_events.h"

#include <array>
#include <cstdio>
#include <utility>

#include "shell/window_lifecycle.h"

namespace velmor {

namespace {

// The views point at string literals, so a row owns nothing and the table can be constexpr.
// payload_kind says which of `text` and `number` is read; the other is filler.
struct Row {
  std::string_view id;
  std::string_view event;
  enum { None, Text, Int } payload_kind;
  std::string_view text;
  int number;
};

// The items that act on the page of the window whose menu was used, and the workspace's own
// commands; every other item is a preference.
constexpr std::string_view kWindowItems[] = {
    "file.save", "file.export-page-markdown", "file.export-page-pdf", "view.zoom-in", "view.zoom-out",
    "view.zoom-reset", "edit.undo", "edit.redo",
};
// An id in neither list falls through to Program, so a workspace command left out here would still
// be emitted but would not bring the main window forward.
constexpr std::string_view kWorkspaceItems[] = {
    "file.new-page", "file.new-folder", "file.import-markdown", "file.export-markdown", "app.check-updates",
    "app.settings",
};

MenuScope scope_of(std::string_view id) {
  // The prefix saves listing every formatting command. Font choices share it but are preferences,
  // so they are let through: "format.bold" gives Window here, while "format.font.lora" passes both
  // lists below and ends as Program.
  if (id.starts_with("format.") && !id.starts_with("format.font.")) return MenuScope::Window;
  for (auto item : kWindowItems)
    if (item == id) return MenuScope::Window;
  for (auto item : kWorkspaceItems)
    if (item == id) return MenuScope::Workspace;
  return MenuScope::Program;
}

// Ids must equal those in build_app_menu exactly, since an item without a row does nothing when
// chosen. Rows may share an event and differ in payload: "format.font.size-bigger" and
// "format.font.size-smaller" both send "menu-font-size-change", with 1 and -1.
constexpr Row kRows[] = {
    {"file.new-page", "menu-new-page", Row::None, {}, 0},
    {"file.new-folder", "menu-new-folder", Row::None, {}, 0},
    {"file.save", "menu-save", Row::None, {}, 0},
    {"file.import-markdown", "menu-import-markdown", Row::None, {}, 0},
    {"file.export-page-markdown", "menu-export-page-markdown", Row::None, {}, 0},
    {"file.export-page-pdf", "menu-export-page-pdf", Row::None, {}, 0},
    {"file.export-markdown", "menu-export-markdown", Row::None, {}, 0},
    {"app.check-updates", "menu-check-updates", Row::None, {}, 0},
    {"app.settings", "menu-settings", Row::None, {}, 0},
    {"view.zoom-in", "menu-zoom-in", Row::None, {}, 0},
    {"view.zoom-out", "menu-zoom-out", Row::None, {}, 0},
    {"view.zoom-reset", "menu-zoom-reset", Row::None, {}, 0},
    {"format.bold", "menu-format-bold", Row::None, {}, 0},
    {"format.italic", "menu-format-italic", Row::None, {}, 0},
    {"format.underline", "menu-format-underline", Row::None, {}, 0},
    {"format.highlight", "menu-format-highlight", Row::None, {}, 0},
    {"format.clear", "menu-format-clear", Row::None, {}, 0},
    {"format.paragraph", "menu-format-paragraph", Row::None, {}, 0},
    {"format.h1", "menu-format-h1", Row::None, {}, 0},
    {"format.h2", "menu-format-h2", Row::None, {}, 0},
    {"format.h3", "menu-format-h3", Row::None, {}, 0},
    {"format.bullet-list", "menu-format-bullet-list", Row::None, {}, 0},
    {"format.numbered-list", "menu-format-numbered-list", Row::None, {}, 0},
    {"format.checklist", "menu-format-checklist", Row::None, {}, 0},
    {"format.quote", "menu-format-quote", Row::None, {}, 0},
    {"format.separator", "menu-format-separator", Row::None, {}, 0},
    {"edit.undo", "menu-undo", Row::None, {}, 0},
    {"edit.redo", "menu-redo", Row::None, {}, 0},
    {"edit.spellcheck", "menu-spellcheck-toggle", Row::None, {}, 0},
    {"format.font.default", "menu-font-family", Row::Text, "default", 0},
    {"format.font.lora", "menu-font-family", Row::Text, "lora", 0},
    {"format.font.newsreader", "menu-font-family", Row::Text, "newsreader", 0},
    {"format.font.dm-sans", "menu-font-family", Row::Text, "dm-sans", 0},
    {"format.font.ibm-plex-mono", "menu-font-family", Row::Text, "ibm-plex-mono", 0},
    {"format.font.size-bigger", "menu-font-size-change", Row::Int, {}, 1},
    {"format.font.size-smaller", "menu-font-size-change", Row::Int, {}, -1},
    {"format.font.size-reset", "menu-font-size-reset", Row::None, {}, 0},
    {"view.width.narrow", "menu-page-width", Row::Text, "narrow", 0},
    {"view.width.standard", "menu-page-width", Row::Text, "standard", 0},
    {"view.width.wide", "menu-page-width", Row::Text, "wide", 0},
    {"view.width.full", "menu-page-width", Row::Text, "full", 0},
    {"view.appearance.system", "menu-theme", Row::Text, "system", 0},
    {"view.appearance.light", "menu-theme", Row::Text, "light", 0},
    {"view.appearance.dark", "menu-theme", Row::Text, "dark", 0},
    {"view.bubble-menu", "menu-bubble-menu-toggle", Row::None, {}, 0},
};

}  // namespace

std::optional<MenuEvent> menu_event_for(std::string_view item_id) {
  for (const Row& row : kRows) {
    if (row.id != item_id) continue;
    // Stays null for Row::None, as neither test below then replaces it.
    Json payload = nullptr;
    if (row.payload_kind == Row::Text) payload = std::string(row.text);
    if (row.payload_kind == Row::Int) payload = row.number;
    return MenuEvent{std::string(row.event), std::move(payload), scope_of(row.id)};
  }
  return std::nullopt;
}

void handle_menu_event(AppHandle& app, std::string_view item_id, std::string_view window_label) {
  auto event = menu_event_for(item_id);
  if (!event) return;
  // Both "main" and "primary" count as the main window, and an empty label names no window, so
  // none of the three causes a reveal.
  const bool from_other_window = !window_label.empty() && window_label != "main" && window_label != "primary";
  // Returning here keeps the event out of the other windows: "edit.undo" with a label reaches that
  // window alone. With an empty label it falls through to emit_all.
  if (event->scope == MenuScope::Window && !window_label.empty()) return app.emit_to(window_label, event->name, event->payload);
  // The workspace lives in the main window: asked from another window, it comes forward to act.
  if (event->scope == MenuScope::Workspace && from_other_window) {
    // The reveal comes before the emit, and a failure is only logged: the event is still sent to
    // every window.
    RevealOutcome outcome = reveal_main_window(app);
    if (auto* error = std::get_if<RevealError>(&outcome))
      std::fprintf(stderr, "[menu] failed to bring the main window forward: %s\n", error->text.c_str());
  }
  app.emit_all(event->name, event->payload);
}

}  // namespace velmor
