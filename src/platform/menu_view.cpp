/*
 * Builds a window's menu bar by walking the menu model recursively and ties each clickable widget
 * back to its model item. A click or accelerator makes GTK emit a signal, whose handler finds the
 * window and item in its binding and either runs a standard action or reports the item's id with
 * the window's label. Check marks flow both ways: a toggle is written to the model, and the model
 * is copied back into the widgets with their handlers blocked. Bindings and check records hold
 * plain pointers to the window or the model's items, so both must outlive them.
 */
#include "platform/menu_view.h"

#include "platform/accelerator.h"
#include "platform/host.h"
#include "platform/host_window.h"
#include "platform/run_events.h"
#include "shell/menu_events.h"

namespace velmor::platform {

namespace {

// What an item's signal handler needs; freed with the item's widget.
struct ItemBinding {
  HostWindow* window;
  // Points at the item inside the model, so the model may not move or drop it while the widget
  // lives.
  MenuItem* item;
};

void free_binding(gpointer data, GClosure*) { delete static_cast<ItemBinding*>(data); }

void bind_item(GtkWidget* widget, const char* signal, GCallback handler, HostWindow& window, MenuItem& item,
             gulong* id = nullptr) {
  // Every connection owns a fresh binding; GLib calls free_binding when the handler is
  // disconnected or the widget is destroyed, so nothing else may delete it.
  gulong handler_id = g_signal_connect_data(widget, signal, handler, new ItemBinding{&window, &item}, free_binding,
                                            GConnectFlags(0));
  if (id) *id = handler_id;
}

void edit_view(HostWindow& window, const char* command) {
  webkit_web_view_execute_editing_command(window.view, command);
}

void toggle_maximized(HostWindow& window) {
  if (window.is_maximized())
    gtk_window_unmaximize(window.gtk_window);
  else
    gtk_window_maximize(window.gtk_window);
}

void show_about(HostWindow& window) {
  const AppConfig& config = *window.host.context.config;
  gtk_show_about_dialog(window.gtk_window, "program-name", config.product_name.c_str(), "version",
                        config.version.c_str(), nullptr);
}

// Standard items act on the window whose menu they belong to: the focused one.
void on_standard(GtkMenuItem*, gpointer data) {
  auto& binding = *static_cast<ItemBinding*>(data);
  HostWindow& window = *binding.window;
  switch (binding.item->standard) {
    case StandardItem::Cut: return edit_view(window, WEBKIT_EDITING_COMMAND_CUT);
    case StandardItem::Copy: return edit_view(window, WEBKIT_EDITING_COMMAND_COPY);
    case StandardItem::Paste: return edit_view(window, WEBKIT_EDITING_COMMAND_PASTE);
    case StandardItem::SelectAll: return edit_view(window, WEBKIT_EDITING_COMMAND_SELECT_ALL);
    case StandardItem::Quit: return quit_application(window.host);
    // Through the window's close request, so the main window hides as its close button does.
    case StandardItem::CloseWindow: return gtk_window_close(window.gtk_window);
    case StandardItem::Minimize: return gtk_window_iconify(window.gtk_window);
    case StandardItem::Maximize: return toggle_maximized(window);
    case StandardItem::About: return show_about(window);
    default: return;
  }
}

// The item acts for the window whose menu bar holds it (its accelerators are that window's too).
void on_plain(GtkMenuItem*, gpointer data) {
  auto& binding = *static_cast<ItemBinding*>(data);
  handle_menu_event(binding.window->host, binding.item->id, binding.window->label());
}

// The toolkit has flipped the mark already; the model follows it, then every other copy.
void on_toggled(GtkCheckMenuItem* widget, gpointer data) {
  auto& binding = *static_cast<ItemBinding*>(data);
  binding.item->checked = gtk_check_menu_item_get_active(widget);
  Host& host = binding.window->host;
  host.menu_marks_changed();
  handle_menu_event(host, binding.item->id, binding.window->label());
}

void add_accelerator(GtkWidget* widget, const std::string& text, GtkAccelGroup* group) {
  // Text that does not parse adds no shortcut, and the item can still be clicked. The shortcut
  // emits "activate", which on a check item flips the mark and so reaches on_toggled as a click
  // does.
  if (auto accelerator = parse_accelerator(text))
    gtk_widget_add_accelerator(widget, "activate", group, accelerator->key, accelerator->modifiers, GTK_ACCEL_VISIBLE);
}

GtkWidget* render_menu(HostWindow& window, MenuItem& submenu, GtkAccelGroup* group);

GtkWidget* render_item(HostWindow& window, MenuItem& item, GtkAccelGroup* group) {
  switch (item.kind) {
    case MenuItemKind::Separator: return gtk_separator_menu_item_new();
    case MenuItemKind::Submenu: {
      GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), render_menu(window, item, group));
      return widget;
    }
    case MenuItemKind::Check: {
      GtkWidget* widget = gtk_check_menu_item_new_with_label(item.label.c_str());
      // Set before the handler is connected: an item that starts checked emits "toggled" here,
      // which would otherwise be reported as the user's choice.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
      gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(widget), item.radio);
      RenderedCheck check{GTK_CHECK_MENU_ITEM(widget), &item, 0};
      bind_item(widget, "toggled", G_CALLBACK(on_toggled), window, item, &check.toggled_handler);
      // Stored only after bind_item has filled in the handler id, because the vector keeps a copy;
      // with the id still 0, show_menu_marks could not block the handler.
      window.menu.checks.push_back(check);
      add_accelerator(widget, item.accelerator, group);
      return widget;
    }
    case MenuItemKind::Plain: {
      GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
      bind_item(widget, "activate", G_CALLBACK(on_plain), window, item);
      add_accelerator(widget, item.accelerator, group);
      return widget;
    }
    case MenuItemKind::Standard: {
      GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
      bind_item(widget, "activate", G_CALLBACK(on_standard), window, item);
      add_accelerator(widget, item.accelerator, group);
      return widget;
    }
  }
  return gtk_separator_menu_item_new();
}

GtkWidget* render_menu(HostWindow& window, MenuItem& submenu, GtkAccelGroup* group) {
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_set_accel_group(GTK_MENU(menu), group);
  for (MenuItem& child : submenu.children)
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), render_item(window, child, group));
  return menu;
}

}  // namespace

void render_menu_bar(HostWindow& window, MenuBar& model) {
  GtkAccelGroup* group = gtk_accel_group_new();
  gtk_window_add_accel_group(window.gtk_window, group);
  GtkWidget* bar = gtk_menu_bar_new();
  for (MenuItem& menu : model.menus) gtk_menu_shell_append(GTK_MENU_SHELL(bar), render_item(window, menu, group));
  // The window and the menus hold their own references to the group, so the one from its creation
  // is dropped.
  g_object_unref(group);
  window.menu.bar = GTK_MENU_BAR(bar);
  gtk_box_pack_start(window.content, bar, FALSE, FALSE, 0);
  // Packing puts the bar after the children already in the box; this moves it to the top.
  gtk_box_reorder_child(window.content, bar, 0);
  gtk_widget_show_all(bar);
}

void show_menu_marks(RenderedMenu& menu) {
  for (RenderedCheck& check : menu.checks) {
    // Changing the mark emits "toggled". With the model true and the widget false, an unblocked
    // handler would report a choice nobody made and call menu_marks_changed again from inside the
    // update.
    g_signal_handler_block(check.widget, check.toggled_handler);
    gtk_check_menu_item_set_active(check.widget, check.item->checked);
    g_signal_handler_unblock(check.widget, check.toggled_handler);
  }
}

}  // namespace velmor::platform
