/*
 * Ties the application's requests to GTK and to the open windows, which it owns in a map by label.
 * Events become text on the caller's thread and reach the pages through the main thread, where the
 * map is read. A window enters the map in open_window and ends when forget_window erases it. The
 * dispatcher has no state to work on until manage_state has run.
 */
#include "platform/host.h"

#include <cstdio>

#include "platform/data_dirs.h"
#include "platform/events.h"
#include "platform/file_manager.h"
#include "platform/global_shortcut.h"
#include "platform/host_window.h"
#include "platform/main_thread.h"
#include "platform/menu_view.h"
#include "platform/restart.h"
#include "platform/window_state.h"
#include "shell/command_table.h"

namespace velmor::platform {

Host::Host(ApplicationContext context, bool automation)
    : context(context),
      automation(automation),
      menu(build_app_menu(context.config->product_name)),
      commands(build_command_table()) {
  dispatcher = Dispatcher{&commands, this, nullptr};
}

// Defined here because the header only declares HostWindow and KeyGrab, and their owning pointers
// need the full types to delete them. Windows go first, then the shortcut, then the state: the
// reverse of their declaration.
Host::~Host() = default;

DirResult Host::app_data_dir() { return user_data_dir(); }

DirResult Host::app_config_dir() { return user_config_dir(); }

void Host::emit_all(std::string_view event, const OrderedJson& payload) {
  // The callback may run after this call has returned, so it holds copies of the name and the
  // text, not the caller's view and payload.
  platform::run_on_main([this, event = std::string(event), text = event_payload_text(payload)]() {
    for_each_window([&](HostWindow& window) { deliver_event(window, event, text); });
  });
}

void Host::emit_to(std::string_view label, std::string_view event, const OrderedJson& payload) {
  platform::run_on_main(
      [this, label = std::string(label), event = std::string(event), text = event_payload_text(payload)]() {
        // Looked up at delivery, not when the event was raised: a window closed in between simply
        // gets nothing.
        if (HostWindow* window = find_window(label)) deliver_event(*window, event, text);
      });
}

AppWindow* Host::window(std::string_view label) {
  expect_main_thread("AppHandle::window");
  return find_window(label);
}

void Host::run_on_main(std::function<void()> fn) { platform::run_on_main(std::move(fn)); }

void Host::restart_application() {
  std::string error = restart_program();
  std::fprintf(stderr, "[reset_local_data] restart failed: %s\n", error.c_str());
}

// The function lives on the heap until GLib drops the timer; the destroy notifier frees it then,
// so the callback itself must not.
bool Host::run_on_main_after(std::chrono::milliseconds delay, std::function<void()> fn) {
  auto* work = new std::function<void()>(std::move(fn));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      work, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  return true;
}

std::optional<RevealFailure> Host::reveal_in_file_manager(const fs::path& path, RevealMode mode) {
  expect_main_thread("AppHandle::reveal_in_file_manager");
  return platform::reveal_in_file_manager(path, mode);
}

void Host::menu_marks_changed() {
  expect_main_thread("AppHandle::menu_marks_changed");
  for_each_window([](HostWindow& window) { show_menu_marks(window.menu); });
}

void Host::follow_theme(std::string_view theme) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  // Read once, before the first change below, since afterwards GTK's setting holds the interface's
  // choice. The optional tells "not read yet" from a remembered false.
  if (!system_prefers_dark_) {
    gboolean dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    system_prefers_dark_ = dark == TRUE;
  }
  // Any name but "dark" or "light" goes back to the remembered setting: if that was dark, "light"
  // turns it off and a following "system" turns it on again.
  bool dark = theme == "dark" ? true : theme == "light" ? false : *system_prefers_dark_;
  gboolean current = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
  if ((current == TRUE) != dark) g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

std::optional<std::string> Host::save_window_state() {
  expect_main_thread("AppHandle::save_window_state");
  return save_tracked_window_states(*this);
}

std::optional<std::string> Host::register_global_shortcut(std::function<void(bool pressed)> handler) {
  expect_main_thread("AppHandle::register_global_shortcut");
  if (shortcut_) return std::string("the shortcut is registered already");
  // The press time is stored before the handler runs, so a focus request made by the handler
  // already finds it in focus_request_time. The callback holds this host, which owns the grab.
  auto grab = grab_new_note_key(std::move(handler), [this](unsigned long time) {
    shortcut_press_time_ = static_cast<guint32>(time);
  });
  // A refused grab leaves shortcut_ empty, so registering can be tried again.
  if (auto* error = std::get_if<std::string>(&grab)) return *error;
  shortcut_ = std::move(std::get<std::unique_ptr<KeyGrab>>(grab));
  return std::nullopt;
}

std::optional<std::string> Host::unregister_global_shortcuts() {
  expect_main_thread("AppHandle::unregister_global_shortcuts");
  shortcut_.reset();
  return std::nullopt;
}

HostWindow* Host::find_window(std::string_view label) {
  expect_main_thread("Host::find_window");
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

HostWindow* Host::window_for_view(WebKitWebView* view) {
  for (auto& [label, window] : windows_)
    if (window->view == view) return window.get();
  return nullptr;
}

HostWindow& Host::open_window(const WindowConfig& config) {
  // Labels name windows uniquely; asking again for an open one gives that window.
  if (HostWindow* open = find_window(config.label)) return *open;
  auto window = std::make_unique<HostWindow>(*this, config);
  // Taken before the pointer moves into the map; the window itself stays where it is, so the
  // reference holds. Loading starts only once the label can be found.
  HostWindow& opened = *window;
  windows_.emplace(config.label, std::move(window));
  opened.load_entry_page(config.url);
  return opened;
}

// Erasing destroys the HostWindow, so pointers to it and views of its own label end here;
// on_destroy copies the label first because it needs it afterwards.
void Host::forget_window(std::string_view label) {
  auto it = windows_.find(label);
  if (it != windows_.end()) windows_.erase(it);
}

// A visitor must not forget the window it is given: erasing that entry would invalidate the loop's
// position.
void Host::for_each_window(const std::function<void(HostWindow&)>& visit) {
  expect_main_thread("Host::for_each_window");
  for (auto& [label, window] : windows_) visit(*window);
}

// The host owns the state and the dispatcher only borrows it, so both must change together.
void Host::manage_state(std::unique_ptr<AppState> state) {
  state_ = std::move(state);
  dispatcher.state = state_.get();
}

}  // namespace velmor::platform
