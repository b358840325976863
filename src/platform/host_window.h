#pragma once
// One window of the interface: a GTK window holding one web view with its own user-content
// manager, so every message names its window.
#include <deque>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "config/app_config.h"
#include "platform/menu_view.h"
#include "shell/app_handle.h"

namespace velmor::platform {

class Host;

// Events wait here until the page has said it can take them.
struct PageEvents {
  bool ready = false;
  std::deque<std::string> pending_scripts;
  bool overflow_logged = false;
};

// Size and position in GTK's terms: gtk_window_get_size and gtk_window_get_position.
struct WindowPlacement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class HostWindow final : public AppWindow {
 public:
  HostWindow(Host& host, const WindowConfig& config);
  ~HostWindow() override;
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  std::string label() const override { return label_; }
  bool is_visible() const override;
  bool is_minimized() const override { return minimized_; }
  bool show() override;
  bool hide() override;
  bool unminimize() override;
  bool set_focus() override;
  bool set_min_size(int width, int height) override;

  bool is_maximized() const { return maximized_; }
  bool is_fullscreen() const { return fullscreen_; }
  WindowPlacement current_placement() const;

  bool set_size(int width, int height);
  void set_title(const std::string& title);
  // The interface area in logical pixels and the scale to physical ones.
  int inner_width() const;
  int inner_height() const;
  int scale_factor() const;

  // Loads a page of the interface, given relative to its root ("index.html?mode=…").
  void load_entry_page(const std::string& relative_url);

  Host& host;
  GtkWindow* gtk_window = nullptr;
  // The window's one child: room for a menu bar above the web view.
  GtkBox* content = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content_manager = nullptr;
  // The policy source of this window's injected bridge script.
  std::string bridge_hash;
  PageEvents events;
  RenderedMenu menu;
  // The last geometry while neither maximised nor full screen, and its pending update.
  std::optional<WindowPlacement> normal_placement;
  guint placement_update = 0;

 private:
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  std::string label_;
  bool minimized_ = false;
  bool maximized_ = false;
  bool fullscreen_ = false;
  // Where a hidden window was, so showing it again puts it back there.
  std::optional<WindowPlacement> hidden_at_;
};

}  // namespace velmor::platform
