#include "platform/window_state.h"

#include <cstdint>
#include <vector>

#include "platform/bounded_json.h"
#include "platform/host.h"
#include "platform/host_window.h"
#include "platform/window_state_file.h"
#include "shell/file_system.h"
#include "shell/fs_util.h"

namespace velmor::platform {

namespace {

constexpr const char* kStateFileName = "window-state.json";
// X11 coordinates are 16-bit; anything beyond is a damaged file.
constexpr int kCoordinateLimit = 32767;

struct SavedState {
  WindowPlacement placement;
  bool maximized = false;
  bool fullscreen = false;
};

std::variant<fs::path, std::string> state_file(Host& host) {
  DirResult dir = host.app_data_dir();
  if (auto* error = std::get_if<std::string>(&dir)) return *error;
  return std::get<fs::path>(dir) / kStateFileName;
}

// The saved states by label; an unreadable or damaged file counts as empty.
Json read_states(const fs::path& file) {
  std::string text;
  if (file_system().read_file(file, text) != 0) return Json::object();
  auto parsed = parse_json_bounded(text);
  if (auto* value = std::get_if<Json>(&parsed); value && value->is_object()) return std::move(*value);
  return Json::object();
}

std::optional<int> whole_number(const Json& record, const char* key, int low, int high) {
  auto it = record.find(key);
  if (it == record.end() || !it->is_number_integer()) return std::nullopt;
  auto value = it->get<std::int64_t>();
  if (value < low || value > high) return std::nullopt;
  return static_cast<int>(value);
}

bool flag(const Json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_boolean() && it->get<bool>();
}

std::optional<SavedState> decode(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  auto width = whole_number(record, "width", 1, kCoordinateLimit);
  auto height = whole_number(record, "height", 1, kCoordinateLimit);
  auto x = whole_number(record, "x", -kCoordinateLimit, kCoordinateLimit);
  auto y = whole_number(record, "y", -kCoordinateLimit, kCoordinateLimit);
  if (!width || !height || !x || !y) return std::nullopt;
  return SavedState{WindowPlacement{*x, *y, *width, *height}, flag(record, "maximized"), flag(record, "fullscreen")};
}

// A window in its normal state is where it stands now: the window manager can move its frame
// without a configure event (after a restore from the task bar, say), which would leave the
// tracked placement behind. The tracked one is the geometry to return to from the other states.
Json encode(const HostWindow& window) {
  const bool normal = window.is_visible() && !window.is_maximized() && !window.is_fullscreen() && !window.is_minimized();
  WindowPlacement placement = normal ? window.current_placement() : window.normal_placement.value_or(window.current_placement());
  return Json{{"width", placement.width},   {"height", placement.height},
              {"x", placement.x},           {"y", placement.y},
              {"maximized", window.is_maximized()}, {"fullscreen", window.is_fullscreen()}};
}

// A monitor that was unplugged since must not leave the window out of reach.
bool on_a_monitor(const WindowPlacement& placement) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  GdkRectangle window{placement.x, placement.y, placement.width, placement.height};
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    if (gdk_rectangle_intersect(&window, &area, nullptr)) return true;
  }
  return false;
}

gboolean record_placement(gpointer data) {
  auto& window = *static_cast<HostWindow*>(data);
  window.placement_update = 0;
  if (window.is_visible() && !window.is_maximized() && !window.is_fullscreen() && !window.is_minimized())
    window.normal_placement = window.current_placement();
  return G_SOURCE_REMOVE;
}

// Read once the window has taken the new size in; the event itself arrives before that.
gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data) {
  auto& window = *static_cast<HostWindow*>(data);
  if (!window.placement_update) window.placement_update = g_idle_add(record_placement, &window);
  return FALSE;
}

}  // namespace

bool window_state_tracked(std::string_view label) { return label == "main" || label == "primary"; }

void track_window_geometry(HostWindow& window) {
  g_signal_connect(window.gtk_window, "configure-event", G_CALLBACK(on_configure), &window);
}

std::optional<std::string> save_tracked_window_states(Host& host) {
  std::vector<HostWindow*> tracked;
  host.for_each_window([&](HostWindow& window) {
    if (window_state_tracked(window.label())) tracked.push_back(&window);
  });
  if (tracked.empty()) return std::nullopt;
  auto file = state_file(host);
  if (auto* error = std::get_if<std::string>(&file)) return *error;
  const fs::path& path = std::get<fs::path>(file);

  // Entries of windows that are not open now stay as they were.
  Json states = read_states(path);
  for (HostWindow* window : tracked) states[window->label()] = encode(*window);
  return write_window_state_file(path, states.dump(2));
}

void restore_saved_window_state(HostWindow& window) {
  if (!window_state_tracked(window.label())) return;
  auto file = state_file(window.host);
  if (!std::holds_alternative<fs::path>(file)) return;
  Json states = read_states(std::get<fs::path>(file));
  auto entry = states.find(window.label());
  if (entry == states.end()) return;
  auto saved = decode(*entry);
  if (!saved) return;

  // Applied to the unmapped window and shown again: a mapped window's resize waits for the
  // next frame, and a maximise sent before it would make the window manager keep the old size
  // as the one to return to.
  const WindowPlacement& placement = saved->placement;
  bool shown = window.is_visible();
  if (shown) gtk_widget_hide(GTK_WIDGET(window.gtk_window));
  gtk_window_resize(window.gtk_window, placement.width, placement.height);
  if (on_a_monitor(placement)) gtk_window_move(window.gtk_window, placement.x, placement.y);
  window.normal_placement = placement;
  if (saved->maximized) gtk_window_maximize(window.gtk_window);
  if (saved->fullscreen) gtk_window_fullscreen(window.gtk_window);
  if (shown) gtk_window_present(window.gtk_window);
}

}  // namespace velmor::platform
