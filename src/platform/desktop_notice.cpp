/*
 * Sends a notification that the program still runs without its window, and records that in a JSON
 * file in the configuration directory so later calls stay silent. The notification's click
 * activates an application action that calls on_reopen, so that action has to be registered on the
 * same application for the click to work.
 */
#include "platform/desktop_notice.h"

#include <cstdio>

#include <gio/gio.h>

#include "json/json.h"
#include "platform/host.h"
#include "shell/app_error.h"
#include "shell/file_system.h"
#include "shell/fs_util.h"
#include "shell/window_lifecycle.h"

namespace velmor::platform {

namespace {

constexpr const char* kNoticesFile = "notices.json";
constexpr const char* kRunningNotice = "runningWithoutWindow";

std::optional<fs::path> notices_path(Host& host) {
  DirResult dir = host.app_config_dir();
  // Without a configuration directory the notice could not be remembered, so the caller then sends
  // none.
  if (!std::holds_alternative<fs::path>(dir)) return std::nullopt;
  return std::get<fs::path>(dir) / kNoticesFile;
}

// A file that is missing, not JSON or not an object counts as empty, which means the notice has
// not been shown yet.
Json read_notices(const fs::path& path) {
  std::string text;
  if (file_system().read_file(path, text) != 0) return Json::object();
  try {
    Json notices = Json::parse(text);
    return notices.is_object() ? notices : Json::object();
  } catch (const std::exception&) {
    return Json::object();
  }
}

void on_show_main_window(GSimpleAction*, GVariant*, gpointer data) { on_reopen(*static_cast<Host*>(data)); }

}  // namespace

void add_show_main_window_action(Host& host) {
  GSimpleAction* action = g_simple_action_new("show-main-window", nullptr);
  g_signal_connect(action, "activate", G_CALLBACK(on_show_main_window), &host);
  g_action_map_add_action(G_ACTION_MAP(host.application), G_ACTION(action));
  // The action map holds its own reference, so the one from creation is dropped.
  g_object_unref(action);
}

void notice_running_without_window(Host& host) {
  GApplication* application = G_APPLICATION(host.application);
  // Notifications travel on the application's own bus connection; an instance started beside
  // another (a test driver's) has none.
  if (!g_application_get_dbus_connection(application)) return;
  auto path = notices_path(host);
  if (!path) return;
  Json notices = read_notices(*path);
  if (notices.value(kRunningNotice, false) == true) return;

  const std::string& name = host.context.config->product_name;
  std::string body = host.has_global_shortcut()
                         ? "Press Ctrl+Super+O for a new note, or open " + name + " again to bring its window back."
                         : "Open " + name + " again to bring its window back.";
  GNotification* notification = g_notification_new((name + " is still running").c_str());
  g_notification_set_body(notification, body.c_str());
  // The "app." prefix addresses the application's action map; the rest must equal the name given
  // to g_simple_action_new.
  g_notification_set_default_action(notification, "app.show-main-window");
  g_application_send_notification(application, "running-without-window", notification);
  g_object_unref(notification);

  // The whole object that was read is written back, so other keys in the file survive. A failed
  // write is only logged, and the notice can then appear again.
  notices[kRunningNotice] = true;
  int error = create_dir_all(path->parent_path());
  if (error == 0) error = replace_file_whole(*path, notices.dump(2));
  if (error != 0) std::fprintf(stderr, "[window] failed to remember the running-without-window notice: %s\n", os_error_text(error).c_str());
}

}  // namespace velmor::platform
