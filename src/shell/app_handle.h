#pragma once
// What the native core may ask of the desktop host. The GTK host implements it; tests use a
// fake. Window operations run on the main thread only; events may be emitted from any thread.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "json/json.h"

namespace velmor {

namespace fs = std::filesystem;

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

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  virtual DirResult app_data_dir() = 0;
  virtual DirResult app_config_dir() = 0;

  // Sends the event to every window of the interface.
  virtual void emit_all(std::string_view event, const Json& payload) = 0;
  virtual void emit_to(std::string_view label, std::string_view event, const Json& payload) = 0;

  // The window with this label, or nullptr. Main thread only.
  virtual AppWindow* window(std::string_view label) = 0;

  // "main", else "primary".
  AppWindow* main_window() {
    if (AppWindow* w = window("main")) return w;
    return window("primary");
  }
};

}  // namespace velmor
