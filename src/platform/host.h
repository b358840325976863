#pragma once
// The desktop host: the GTK application, the one web context every window shares, the windows
// by label and the command channel's dispatcher. One per process, alive until it exits.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "config/application_context.h"
#include "platform/shell_ops.h"
#include "shell/dispatcher.h"
#include "shell/menu_model.h"

namespace velmor::platform {

class HostWindow;
class KeyGrab;

class Host final : public AppHandle {
 public:
  Host(ApplicationContext context, bool automation);
  ~Host() override;

  DirResult app_data_dir() override;
  DirResult app_config_dir() override;
  // Both may be called from any thread; delivery happens on the main thread.
  void emit_all(std::string_view event, const OrderedJson& payload) override;
  void emit_to(std::string_view label, std::string_view event, const OrderedJson& payload) override;
  AppWindow* window(std::string_view label) override;
  void run_on_main(std::function<void()> fn) override;
  MenuBar* menu_bar() override { return &menu; }
  void menu_marks_changed() override;
  void follow_theme(std::string_view theme) override;
  std::optional<std::string> save_window_state() override;
  std::optional<std::string> register_global_shortcut(std::function<void(bool pressed)> handler) override;
  std::optional<std::string> unregister_global_shortcuts() override;
  void restart_application() override;
  bool run_on_main_after(std::chrono::milliseconds delay, std::function<void()> fn) override;
  std::optional<RevealFailure> reveal_in_file_manager(const fs::path& path, RevealMode mode) override;
  Clipboard* clipboard() override;  // gtk_clipboard.cpp

  // Main thread only.
  HostWindow* find_window(std::string_view label);
  HostWindow* window_for_view(WebKitWebView* view);
  HostWindow& open_window(const WindowConfig& config);
  void forget_window(std::string_view label);
  void for_each_window(const std::function<void(HostWindow&)>& visit);

  // The time to give the window manager with a request for the focus: the later of the last
  // global-shortcut press and the last input GTK saw (GDK_CURRENT_TIME off X11).
  guint32 focus_request_time() const;
  // The global new-note shortcut is held.
  bool has_global_shortcut() const { return shortcut_ != nullptr; }

  // Setup registers the one application state here; commands reach it from then on.
  void manage_state(std::unique_ptr<AppState> state);
  // Null until setup has run.
  AppState* state() { return state_.get(); }

  const ApplicationContext context;
  const bool automation;
  GtkApplication* application = nullptr;
  WebKitWebContext* web_context = nullptr;
  // The update key in force: VELMOR_UPDATER_PUBLIC_KEY when set, else the configured one.
  std::string updater_public_key;
  int exit_status = 0;
  // The quit path has begun; it runs once.
  bool quitting = false;
  // While quitting: the windows whose pages still write what they have pending, and the
  // deadline after which the program quits without them (run_events.cpp).
  std::set<std::string, std::less<>> quit_waiting;
  guint quit_deadline = 0;
  // The pages are done (or the deadline passed): the windows are being closed.
  bool quit_closing = false;
  // A restart's flush is under way (it uses quit_waiting and quit_deadline): its caller's
  // answer, and the windows whose edits stayed unsaved.
  std::optional<ShellDone> restart_flush;
  std::set<std::string, std::less<>> restart_unsaved;
  // The loop ends for a restart: run() starts the program again once it has.
  bool restart_after_exit = false;
  // The one menu model; every window renders its own copy of it.
  MenuBar menu;

  const CommandTable commands;
  Dispatcher dispatcher;

 private:
  std::unique_ptr<AppState> state_;
  std::unique_ptr<KeyGrab> shortcut_;
  // The X server time of the last press of the global shortcut; 0 before the first.
  guint32 shortcut_press_time_ = 0;
  // The theme GTK had before the interface chose one ("gtk-application-prefer-dark-theme").
  std::optional<bool> system_prefers_dark_;
  std::map<std::string, std::unique_ptr<HostWindow>, std::less<>> windows_;
};

}  // namespace velmor::platform
