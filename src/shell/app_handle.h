#pragma once
// What the native core may ask of the desktop host. The GTK host implements it; tests use a
// fake. Window operations run on the main thread only; events may be emitted from any thread.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "json/json.h"

namespace velmor {

namespace fs = std::filesystem;

struct MenuBar;
class Clipboard;

class AppWindow {
 public:
  virtual ~AppWindow() = default;
  virtual std::string label() const = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_minimized() const = 0;
  // Each answers false when the window system refused.
  virtual bool show() = 0;
  virtual bool hide() = 0;
  virtual bool unminimize() = 0;
  virtual bool set_focus() = 0;
  virtual bool set_min_size(int width, int height) = 0;
};

// A resolved directory, or the host's error text.
using DirResult = std::variant<fs::path, std::string>;

// How a vault path is shown in the file manager.
enum class RevealMode {
  ShowInFolder,  // the item selected in a window of its folder; never opened
  OpenFolder,    // the folder itself opened
};

// Why a reveal did not happen.
struct RevealFailure {
  bool started = false;  // false: the request could not be made at all
  std::string text;      // the system's message
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  virtual DirResult app_data_dir() = 0;
  virtual DirResult app_config_dir() = 0;

  // Sends the event to every window of the interface. A record payload keeps its declared key
  // order on the way (a `Json` given converts with its keys in byte order).
  virtual void emit_all(std::string_view event, const OrderedJson& payload) = 0;
  virtual void emit_to(std::string_view label, std::string_view event, const OrderedJson& payload) = 0;

  // The window with this label, or nullptr. Main thread only.
  virtual AppWindow* window(std::string_view label) = 0;

  // Runs the function on the main thread (at once when already there is not required).
  virtual void run_on_main(std::function<void()> fn) { fn(); }

  // The application's menu bar model, or nullptr when it has none. Main thread only.
  virtual MenuBar* menu_bar() { return nullptr; }
  // Tells the menu's renderer that check marks of the model changed.
  virtual void menu_marks_changed() {}
  // The interface's theme ("light", "dark", anything else: the system's): the host's own
  // menus and dialogs follow it.
  virtual void follow_theme(std::string_view theme) { (void)theme; }

  // Saves size, position, maximised and full-screen state of the tracked windows; the error text
  // on failure.
  virtual std::optional<std::string> save_window_state() { return std::nullopt; }

  // The system-wide shortcut; each answers the error text on failure. The handler receives
  // true for a press and false for a release.
  virtual std::optional<std::string> register_global_shortcut(std::function<void(bool pressed)> handler) {
    (void)handler;
    return std::string("global shortcuts are not available");
  }
  virtual std::optional<std::string> unregister_global_shortcuts() { return std::nullopt; }

  // Ends the program and starts it again with its original arguments; in the host it does not
  // return. Called from a background thread or a main-loop timer.
  virtual void restart_application() {}

  // Runs the function on the main loop once the delay has passed; false when the host has no
  // main loop to schedule it on.
  virtual bool run_on_main_after(std::chrono::milliseconds delay, std::function<void()> fn) {
    (void)delay;
    (void)fn;
    return false;
  }

  // Shows a canonical path in the desktop's file manager; none when shown. Blocks until the
  // file manager has answered.
  virtual std::optional<RevealFailure> reveal_in_file_manager(const fs::path& path, RevealMode mode) {
    (void)path;
    (void)mode;
    return RevealFailure{false, "no file manager is available"};
  }

  // The system clipboard, or nullptr when the host has none. Main thread only.
  virtual Clipboard* clipboard() { return nullptr; }

  // "main", else "primary".
  AppWindow* main_window() {
    if (AppWindow* w = window("main")) return w;
    return window("primary");
  }
};

}  // namespace velmor
