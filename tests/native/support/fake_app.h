#pragma once
// Test doubles for the desktop host, and a way to call commands through the real dispatcher.
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "json/json_writer.h"
#include "shell/app_handle.h"
#include "shell/app_state.h"
#include "shell/dispatcher.h"
#include "support/fake_clipboard.h"

namespace velmor::testing {

namespace fs = std::filesystem;

// A record as a plain value, for comparisons (the library's own conversion between the two
// kinds of value is not safe for objects).
inline Json plain_json(const OrderedJson& value) { return Json::parse(value.dump()); }

struct EmittedEvent {
  std::string target;  // empty for every window
  std::string event;
  Json payload;
  std::string payload_text;  // as the host writes it for the page
};

class FakeWindow : public AppWindow {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  std::string label() const override { return label_; }
  bool is_visible() const override { return visible; }
  bool is_minimized() const override { return minimized; }
  bool show() override { visible = true; return true; }
  bool hide() override { visible = false; return true; }
  bool unminimize() override { minimized = false; return true; }
  bool set_focus() override { focused = true; return true; }
  bool set_min_size(int w, int h) override { min_width = w; min_height = h; return true; }

  bool visible = true, minimized = false, focused = false;
  int min_width = 0, min_height = 0;

 private:
  std::string label_;
};

class FakeAppHandle : public AppHandle {
 public:
  explicit FakeAppHandle(fs::path data_dir, fs::path config_dir = {})
      : data_dir_(std::move(data_dir)), config_dir_(config_dir.empty() ? data_dir_ : std::move(config_dir)) {}

  DirResult app_data_dir() override {
    if (data_dir_error) return *data_dir_error;
    return data_dir_;
  }
  DirResult app_config_dir() override { return config_dir_; }
  void emit_all(std::string_view event, const OrderedJson& payload) override {
    std::lock_guard<std::mutex> l(mutex_);
    events_.push_back({"", std::string(event), plain_json(payload), compact_json_text(payload)});
  }
  void emit_to(std::string_view label, std::string_view event, const OrderedJson& payload) override {
    std::lock_guard<std::mutex> l(mutex_);
    events_.push_back({std::string(label), std::string(event), plain_json(payload), compact_json_text(payload)});
  }
  AppWindow* window(std::string_view label) override {
    auto it = windows.find(std::string(label));
    return it == windows.end() ? nullptr : it->second.get();
  }
  std::vector<EmittedEvent> events() {
    std::lock_guard<std::mutex> l(mutex_);
    return events_;
  }
  Clipboard* clipboard() override { return has_clipboard ? &fake_clipboard : nullptr; }

  std::optional<std::string> data_dir_error;
  FakeClipboard fake_clipboard;
  bool has_clipboard = true;
  std::map<std::string, std::unique_ptr<FakeWindow>> windows;

 private:
  fs::path data_dir_, config_dir_;
  std::mutex mutex_;
  std::vector<EmittedEvent> events_;
};

// The one answer of a call.
struct CallOutcome {
  bool handled = false;
  bool resolved = false;  // false: rejected
  Json value;             // the result, or the rejection value
  std::string text;       // the answer exactly as the host receives it

  bool is_plain_rejection() const { return !resolved && value.is_string(); }
  bool is_error(std::string_view code) const {
    return !resolved && value.is_object() && value.value("code", "") == code;
  }
  std::string message() const { return value.is_object() ? value.value("message", "") : value.dump(); }
};

// Calls a command through the dispatcher and waits for its answer (also for async commands).
CallOutcome call_command(Dispatcher& dispatcher, const std::string& name, std::optional<Json> args = Json::object());

// A temporary directory removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A dispatcher over the program's whole command table, with a fake host and a state whose data
// directory is a temporary folder.
struct CommandHarness {
  CommandHarness();
  CallOutcome call(const std::string& name, std::optional<Json> args = Json::object()) {
    return call_command(dispatcher, name, std::move(args));
  }
  // Sets the vault root as the stored root (tests of vault commands).
  void set_vault_root(const fs::path& root);
  // As if the user had picked the path in a dialog (or dropped it).
  void choose(PathChoice choice, const fs::path& path) { state->chosen_paths.remember(choice, path.native()); }

  TempDir temp;
  fs::path data_dir;
  fs::path config_dir;
  FakeAppHandle app;
  std::unique_ptr<AppState> state;
  CommandTable table;
  Dispatcher dispatcher;
};

}  // namespace velmor::testing
