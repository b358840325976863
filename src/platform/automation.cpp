/*
 * Lets a WebDriver session drive the main window and answers the automation operations, which
 * inspect or act on native parts such as windows, menus and dialogs. enable_automation() hooks the
 * context; each session that starts then gets the application's name and version, and main_view()
 * as its source of a web view. run_automation_operation() picks the branch by name and returns a
 * JSON value on success or a plain text as the refusal. Menu operations read the caller's live GTK
 * menu bar, so they report and choose what the widgets hold at that moment.
 */
#include "platform/automation.h"

#include <cstdio>
#include <fmt/format.h>
#include <unistd.h>

#include "platform/dialogs.h"
#include "platform/file_drop.h"
#include "platform/host.h"
#include "platform/opener.h"
#include "platform/print.h"
#include "platform/run_events.h"
#include "platform/host_window.h"

// Last: the X11 headers define macros (None, Status) that clash with names above.
#include <gdk/gdkx.h>

namespace velmor::platform {

namespace {

// Looks for the window under either label, as run_setup() does. It creates no view: a request that
// comes before the window exists gets null.
WebKitWebView* main_view(WebKitAutomationSession*, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  HostWindow* main = host.find_window("main");
  if (!main) main = host.find_window("primary");
  if (!main) {
    std::fprintf(stderr, "[window] automation asked for a view before the main window exists\n");
    return nullptr;
  }
  return main->view;
}

// Destroying the widget directly sends no delete-event, so close handling tied to that signal does
// not run.
void on_view_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

void on_session(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, host.context.config->product_name.c_str());
  // The zeros stand for parts sscanf does not reach: "2.5" gives 2, 5, 0, and a text with no
  // leading number 0, 0, 0.
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(host.context.config->version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The host pointer travels on as the signal's data, where main_view() casts it back.
  g_signal_connect(session, "create-web-view", G_CALLBACK(main_view), data);
}

Json window_record(HostWindow& window) {
  WindowPlacement placement = window.current_placement();
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window.gtk_window));
  Json record{{"label", window.label()},
              {"visible", window.is_visible()},
              {"minimized", window.is_minimized()},
              {"maximized", window.is_maximized()},
              {"fullscreen", window.is_fullscreen()},
              {"active", gtk_window_is_active(window.gtk_window) == TRUE},
              {"x", placement.x},
              {"y", placement.y},
              {"width", placement.width},
              {"height", placement.height},
              {"viewWidth", gtk_widget_get_allocated_width(GTK_WIDGET(window.view))},
              {"viewHeight", gtk_widget_get_allocated_height(GTK_WIDGET(window.view))}};
  // Where the view lies in the toplevel's own window (title bar and menu bar above it), for
  // pointer positions given relative to that window.
  int view_x = 0, view_y = 0;
  gtk_widget_translate_coordinates(GTK_WIDGET(window.view), GTK_WIDGET(window.gtk_window), 0, 0, &view_x, &view_y);
  record["viewX"] = view_x;
  record["viewY"] = view_y;
  // There is no surface before the window is realized, and under Wayland it is not an X11 one; the
  // record then has no "xid".
  if (surface && GDK_IS_X11_WINDOW(surface)) record["xid"] = static_cast<std::uint64_t>(gdk_x11_window_get_xid(surface));
  return record;
}

// Matches by closure identity, so gtk_accel_group_find() returns the key bound to exactly this
// closure.
gboolean same_closure(GtkAccelKey*, GClosure* closure, gpointer wanted) { return closure == wanted; }

// The accelerator as its label shows it, taken from the item's accelerator closure.
std::string accelerator_label(GtkWidget* item) {
  std::string text;
  GList* closures = gtk_widget_list_accel_closures(item);
  for (GList* it = closures; it && text.empty(); it = it->next) {
    auto* closure = static_cast<GClosure*>(it->data);
    GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure);
    GtkAccelKey* key = group ? gtk_accel_group_find(group, same_closure, closure) : nullptr;
    // Keys not flagged visible are passed over, as the menu does not show them; the search goes on
    // to the next closure.
    if (!key || !(key->accel_flags & GTK_ACCEL_VISIBLE)) continue;
    gchar* label = gtk_accelerator_get_label(key->accel_key, key->accel_mods);
    text = label ? label : "";
    g_free(label);
  }
  g_list_free(closures);
  return text;
}

// Declared ahead because item_record() and shell_record() call each other, one level of submenu
// per round.
Json shell_record(GtkMenuShell* shell);

Json item_record(GtkWidget* item) {
  // Comes first because a separator is a GtkMenuItem too and would otherwise be recorded as an
  // ordinary item.
  if (GTK_IS_SEPARATOR_MENU_ITEM(item)) return Json{{"kind", "separator"}};
  const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
  Json record{{"label", label ? label : ""}, {"sensitive", gtk_widget_get_sensitive(item) == TRUE}};
  if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) {
    record["kind"] = "submenu";
    record["items"] = shell_record(GTK_MENU_SHELL(submenu));
    return record;
  }
  // A radio item is a check item in GTK, so it gets the kind "check" and is told apart by "radio".
  record["kind"] = GTK_IS_CHECK_MENU_ITEM(item) ? "check" : "item";
  if (GTK_IS_CHECK_MENU_ITEM(item)) {
    record["checked"] = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) == TRUE;
    record["radio"] = gtk_check_menu_item_get_draw_as_radio(GTK_CHECK_MENU_ITEM(item)) == TRUE;
  }
  record["accelerator"] = accelerator_label(item);
  return record;
}

Json shell_record(GtkMenuShell* shell) {
  Json items = Json::array();
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* it = children; it; it = it->next) items.push_back(item_record(GTK_WIDGET(it->data)));
  g_list_free(children);
  return items;
}

// Compares with the same label text item_record() reports, so a path can be copied from
// "automation.menu". The first match wins when labels repeat, and null means none matched.
GtkWidget* child_labelled(GtkMenuShell* shell, const std::string& label) {
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* it = children; it && !found; it = it->next) {
    GtkWidget* item = GTK_WIDGET(it->data);
    if (GTK_IS_SEPARATOR_MENU_ITEM(item)) continue;
    const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    if (text && label == text) found = item;
  }
  g_list_free(children);
  return found;
}

ShellOutcome choose_menu_item(HostWindow& caller, const Json& args) {
  auto path = args.find("path");
  if (path == args.end() || !path->is_array() || path->empty())
    return std::string("automation.choose_menu_item: \"path\" must be a list of labels");
  GtkMenuShell* shell = GTK_MENU_SHELL(caller.menu.bar);
  GtkWidget* item = nullptr;
  // For ["File", "Open"], the first step finds File in the bar and makes its submenu the shell;
  // the second finds Open, which has none, so shell becomes null. A third label would then be
  // refused as lying below an item.
  for (const Json& step : *path) {
    if (!step.is_string()) return std::string("automation.choose_menu_item: labels are texts");
    if (!shell) return fmt::format("automation.choose_menu_item: \"{}\" lies below an item", step.get<std::string>());
    item = child_labelled(shell, step.get<std::string>());
    if (!item) return fmt::format("automation.choose_menu_item: no item \"{}\"", step.get<std::string>());
    GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
    shell = submenu ? GTK_MENU_SHELL(submenu) : nullptr;
  }
  if (shell) return std::string("automation.choose_menu_item: the path ends at a submenu");
  // Unlike the "sensitive" field of the menu record, which is the item's own flag, this also needs
  // the item's parents to be sensitive.
  if (!gtk_widget_is_sensitive(item)) return std::string("automation.choose_menu_item: the item cannot be chosen");
  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  return Json(nullptr);
}

}  // namespace

bool is_automation_operation(std::string_view op) { return op.starts_with("automation."); }

ShellOutcome run_automation_operation(HostWindow& caller, std::string_view op, const Json& args) {
  if (op == "automation.windows") {
    Json windows = Json::array();
    caller.host.for_each_window([&](HostWindow& window) { windows.push_back(window_record(window)); });
    return Json{{"pid", static_cast<int>(getpid())}, {"windows", std::move(windows)}};
  }
  if (op == "automation.menu") return shell_record(GTK_MENU_SHELL(caller.menu.bar));
  if (op == "automation.choose_menu_item") return choose_menu_item(caller, args);
  if (op == "automation.drop_files") {
    auto list = args.find("uriList");
    if (list == args.end() || !list->is_string()) return std::string("automation.drop_files: \"uriList\" must be a text");
    auto x = args.value("x", 0), y = args.value("y", 0);
    return Json(deliver_dropped_uri_list(caller, list->get<std::string>(), x, y));
  }
  // The page's answer to the last drop: true, false, or null while unanswered.
  if (op == "automation.drop_answer") return caller.drop_answer.last ? Json(*caller.drop_answer.last) : Json(nullptr);
  if (op == "automation.script_dialogs") {
    auto answers = args.find("answers");
    if (answers == args.end() || !answers->is_array())
      return std::string("automation.script_dialogs: \"answers\" must be a list");
    script_dialog_answers(*answers);
    return Json(nullptr);
  }
  if (op == "automation.dialog_requests") return take_dialog_requests();
  if (is_print_automation_operation(op)) return run_print_automation_operation(op, args);
  if (op == "automation.opened_addresses") return Json(take_opened_addresses());
  if (op == "automation.request_close") {
    auto label = args.find("label");
    // A missing or non-text label ends in the same refusal as an unknown one.
    HostWindow* window = label != args.end() && label->is_string() ? caller.host.find_window(label->get<std::string>()) : nullptr;
    if (!window) return std::string("automation.request_close: no such window");
    request_window_close(*window);
    return Json(nullptr);
  }
  // Also the answer to a name that has the prefix, and so passes is_automation_operation(), but
  // matches no branch above.
  return fmt::format("{} is not an automation operation", op);
}

void enable_automation(WebKitWebContext* context, Host& host) {
  // Set before sessions are allowed, so that addresses are already being recorded when the first
  // one starts.
  record_opened_addresses_instead();
  webkit_web_context_set_automation_allowed(context, TRUE);
  // The signal keeps a bare pointer, so the host must live as long as sessions can start or ask
  // for a view.
  g_signal_connect(context, "automation-started", G_CALLBACK(on_session), &host);
}

void close_window_with_view(HostWindow& window) {
  g_signal_connect(window.view, "close", G_CALLBACK(on_view_close), window.gtk_window);
}

}  // namespace velmor::platform
