#include "config/permissions.h"

#include <string>

namespace velmor {

namespace {

// The host operations pages may call, for the windows "main" and "editor-*". Everything else,
// among it show, hide, maximise, minimise and the public maximise toggle, is refused.
constexpr std::string_view kGranted[] = {
    // application
    "app.name", "app.version", "app.identifier", "app.bundle_type", "app.shell_version",
    // events
    "event.emit", "event.emit_to", "event.listen", "event.unlisten",
    // paths
    "path.resolve_directory", "path.resolve", "path.normalize", "path.join", "path.dirname", "path.extname",
    "path.basename", "path.is_absolute",
    // resources
    "resources.close",
    // web views
    "webview.list", "webview.position", "webview.size", "webview.create_window", "webview.print",
    "webview.set_zoom", "webview.set_background_color",
    // windows
    "window.list", "window.scale_factor", "window.inner_size", "window.internal_toggle_maximize",
    "window.close", "window.destroy", "window.set_focus", "window.set_min_size", "window.set_size",
    "window.set_title", "window.start_dragging", "window.set_background_color", "window.finish_file_drop",
    // dialogs, opener, process, updater
    "dialog.open", "dialog.save", "dialog.message", "opener.open_url", "opener.reveal_item",
    "process.restart", "process.quit_ready", "updater.check",
    "dialog.ask", "dialog.confirm", "process.exit", "updater.download", "updater.install",
    "updater.download_and_install", "window.get_by_label", "window.is_maximized", "window.title",
};

bool granted(std::string_view op) {
  for (auto g : kGranted)
    if (g == op) return true;
  return false;
}

bool window_has_entry(std::string_view label) { return label == "main" || label.starts_with("editor-"); }

}  // namespace

bool opener_address_allowed(std::string_view address) {
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"})
    if (address.starts_with(prefix)) return true;
  return false;
}

bool shell_operation_allowed(std::string_view window_label, std::string_view op, std::string_view address) {
  if (!window_has_entry(window_label) || !granted(op)) return false;
  if (op == "opener.open_url") return opener_address_allowed(address);
  return true;
}

}  // namespace velmor
