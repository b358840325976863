#include "platform/host_window.h"

#include <algorithm>

#include "config/embedded_assets.h"
#include "platform/automation.h"
#include "platform/bridge_script.h"
#include "platform/events.h"
#include "platform/file_drop.h"
#include "platform/host.h"
#include "platform/input_order.h"
#include "platform/ipc.h"
#include "platform/key_routing.h"
#include "platform/navigation.h"
#include "platform/pointer_drag.h"
#include "platform/print.h"
#include "platform/run_events.h"
#include "platform/window_state.h"

namespace velmor::platform {

namespace {

constexpr const char* kInterfaceOrigin = "velmor://localhost/";

WebKitSettings* interface_settings(bool automation) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // The interface is text and small controls, drawn well by the plain painter; the GL compositor
  // would keep layer buffers and a GL stack in every web process.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // WebKitGTK binds no zoom keys of its own, so the configuration's zoom keys being off needs
  // nothing here: the interface's own zoom is the only one.

  // Under a test driver the page's console is the only window into its failures.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, automation);
  return settings;
}

// A page that is gone cannot let its window go.
void on_page_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
  auto* window = static_cast<HostWindow*>(self);
  window->close_request_listeners = 0;
  window->quit_request_listeners = 0;
  page_ready_to_quit(*window);
}

}  // namespace

HostWindow::HostWindow(Host& host, const WindowConfig& config) : host(host), label_(config.label) {
  content_manager = webkit_user_content_manager_new();
  renew_bridge(*this);
  add_drag_region_script(content_manager);
  attach_ipc(*this);

  WebKitSettings* settings = interface_settings(host.automation);
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host.web_context, "user-content-manager",
                                      content_manager, "settings", settings, "is-controlled-by-automation",
                                      host.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  if (config.file_drop)
    accept_file_drops(*this);
  else
    gtk_drag_dest_unset(GTK_WIDGET(view));
  track_pointer_presses(*this);
  keep_pointer_behind_keys(*this);
  attach_navigation_policy(view);
  attach_print(*this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_page_gone), this);
  watch_page_loads(*this);
  renew_bridge_per_page_load(*this);

  gtk_window = GTK_WINDOW(gtk_application_window_new(host.application));
  gtk_window_set_default_size(gtk_window, config.width, config.height);
  gtk_window_set_resizable(gtk_window, config.resizable ? TRUE : FALSE);
  // The window manager's title bar shows it, above the menu bar, as for any program with a menu
  // bar: a title bar of the window's own (a header bar) would add its height to the menu bar's
  // and show no title. The hidden title of the configuration is macOS's overlay title bar.
  gtk_window_set_title(gtk_window, config.title.value_or(host.context.config->product_name).c_str());
  if (config.centered) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);

  content = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_box_pack_end(content, GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(gtk_window), GTK_WIDGET(content));
  render_menu_bar(*this, host.menu);
  gtk_widget_show_all(GTK_WIDGET(content));
  gtk_widget_grab_focus(GTK_WIDGET(view));
  route_keys_to_page_first(*this);
  if (config.min_width > 0 && config.min_height > 0) set_min_size(config.min_width, config.min_height);

  g_signal_connect(gtk_window, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(gtk_window, "destroy", G_CALLBACK(on_destroy), this);
  watch_close_requests(*this);
  if (window_state_tracked(label_)) track_window_geometry(*this);
  if (host.automation) close_window_with_view(*this);

  if (config.visible) show_as_configured(config);
}

void HostWindow::show_as_configured(const WindowConfig& config) {
  if (config.focused)
    gtk_window_present(gtk_window);
  else
    gtk_widget_show(GTK_WIDGET(gtk_window));
}

HostWindow::~HostWindow() {
  if (placement_update) g_source_remove(placement_update);
  forget_file_drop(*this);
  forget_input_order(*this);
  if (view) g_signal_handlers_disconnect_by_data(view, this);
  if (colours) {
    gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(colours));
    g_object_unref(colours);
  }
  detach_ipc(*this);
  if (bridge_user_script) webkit_user_script_unref(bridge_user_script);
  g_object_unref(content_manager);
}

void HostWindow::load_entry_page(const std::string& relative_url) {
  std::string path = relative_url;
  while (!path.empty() && path.front() == '/') path.erase(path.begin());
  webkit_web_view_load_uri(view, (kInterfaceOrigin + path).c_str());
}

bool HostWindow::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(gtk_window)); }

bool HostWindow::show() {
  // Before mapping, so the window manager places it where it was rather than anew.
  if (hidden_at_ && !is_visible()) gtk_window_move(gtk_window, hidden_at_->x, hidden_at_->y);
  hidden_at_.reset();
  gtk_widget_show(GTK_WIDGET(gtk_window));
  return true;
}

bool HostWindow::hide() {
  if (is_visible()) hidden_at_ = current_placement();
  gtk_widget_hide(GTK_WIDGET(gtk_window));
  return true;
}

WindowPlacement HostWindow::current_placement() const {
  WindowPlacement placement;
  gtk_window_get_position(gtk_window, &placement.x, &placement.y);
  gtk_window_get_size(gtk_window, &placement.width, &placement.height);
  return placement;
}

bool HostWindow::unminimize() {
  gtk_window_deiconify(gtk_window);
  return true;
}

bool HostWindow::set_focus() {
  // With the time of the input that asked for it: with none (GDK's own last input time) the
  // window manager keeps the focus where it is when another program's window has it, and the
  // window comes up without the keys.
  gtk_window_present_with_time(gtk_window, host.focus_request_time());
  return true;
}

bool HostWindow::set_min_size(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  // A size request on the web view, not geometry hints: hints count the client-side title bar,
  // the frame and the menu bar, the request counts exactly the area the interface gets. A
  // window already smaller grows to it at once.
  gtk_widget_set_size_request(GTK_WIDGET(view), std::max(width, min_floor_width_), std::max(height, min_floor_height_));
  return true;
}

void HostWindow::set_min_size_floor(int width, int height) {
  min_floor_width_ = std::max(width, 0);
  min_floor_height_ = std::max(height, 0);
  set_min_size(min_floor_width_, min_floor_height_);
}

bool HostWindow::set_size(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  gtk_window_resize(gtk_window, width, height);
  return true;
}

void HostWindow::set_title(const std::string& title) { gtk_window_set_title(gtk_window, title.c_str()); }

int HostWindow::inner_width() const {
  int width = 0, height = 0;
  gtk_window_get_size(gtk_window, &width, &height);
  return width;
}

int HostWindow::inner_height() const {
  int width = 0, height = 0;
  gtk_window_get_size(gtk_window, &width, &height);
  return height;
}

int HostWindow::scale_factor() const { return gtk_widget_get_scale_factor(GTK_WIDGET(gtk_window)); }

gboolean HostWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<HostWindow*>(self);
  window->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  window->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  window->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

void HostWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<HostWindow*>(self);
  Host& host = window->host;
  bool main = window->label_ == "main" || window->label_ == "primary";
  // The registry owns the window record; forgetting it ends the record.
  std::string label = window->label_;
  host.forget_window(label);
  window_gone_while_quitting(host, label);
  if (main) main_window_destroyed(host);
}

}  // namespace velmor::platform
