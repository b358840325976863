#pragma once
// One window of the interface: a GTK window holding one web view with its own user-content
// manager, so every message names its window. Its web view paints without WebKit's GL
// compositor (hardware acceleration "never"): the interface is text and small controls, and the
// compositor's layer buffers and GL stack cost each web process far more memory than they give
// back in speed (bench/memory/memory_bench.mjs measures it). Every window has its own menu bar
// under the window manager's title bar; there is no header bar of our own.
#include <deque>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "config/app_config.h"
#include "platform/answer_pieces.h"
#include "platform/input_order.h"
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

// The last press of a mouse button on the web view, for a window drag the page asks for.
struct PointerPress {
  bool down = false;
  guint button = 0;
  double root_x = 0;
  double root_y = 0;
  guint32 time = 0;
};

// A drag of files from outside the program over the web view.
struct FileDropState {
  bool ours = false;         // the drag carries files: the host reports it and the view never sees it
  bool requested = false;    // its data has been asked for
  bool dropping = false;     // the data asked for is the drop's
  bool entered = false;      // "enter" was reported
  guint leave_source = 0;    // a "leave" waiting to see whether a drop follows
  std::vector<std::string> paths;
};

// A drop handed to the page: its source learns whether it succeeded once the page has tried to
// insert what was dropped (a file manager may remove a moved file on success).
struct DropAnswerState {
  GdkDragContext* context = nullptr;  // held until answered
  guint32 time = 0;
  guint timeout = 0;
  std::optional<bool> last;  // the page's last answer, drag or synthetic drop alike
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
  // Shows the window as its configuration asks: presented when it is to take the focus.
  void show_as_configured(const WindowConfig& config);
  bool hide() override;
  bool unminimize() override;
  bool set_focus() override;
  bool set_min_size(int width, int height) override;
  // A minimum no later set_min_size goes below (the main window's fixed 600 x 600): the page
  // sets its own, smaller one for its sidebar, which may only raise this one.
  void set_min_size_floor(int width, int height);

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
  // The current document's bridge and the secret only it knows (ipc.h).
  WebKitUserScript* bridge_user_script = nullptr;
  std::string bridge_secret;
  // Long answers the current document fetches piece by piece.
  std::shared_ptr<AnswerPieces> answer_pieces = std::make_shared<AnswerPieces>();
  PageEvents events;
  RenderedMenu menu;
  PointerPress press;
  InputOrder input_order;
  FileDropState drop;
  DropAnswerState drop_answer;
  // The page listens for close requests: a close then waits for the page to let the window go.
  int close_request_listeners = 0;
  // The page listens for the quit: quitting waits (a bounded time) until it says it is ready.
  int quit_request_listeners = 0;
  // The window's own colours (set_background_color), kept so one provider is replaced, not added.
  GtkCssProvider* colours = nullptr;
  // The last geometry while neither maximised nor full screen, and its pending update.
  std::optional<WindowPlacement> normal_placement;
  guint placement_update = 0;

 private:
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  std::string label_;
  int min_floor_width_ = 0;
  int min_floor_height_ = 0;
  bool minimized_ = false;
  bool maximized_ = false;
  bool fullscreen_ = false;
  // Where a hidden window was, so showing it again puts it back there.
  std::optional<WindowPlacement> hidden_at_;
};

}  // namespace velmor::platform
