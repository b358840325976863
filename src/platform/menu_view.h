#pragma once
// A window's menu bar, rendered from the application's one menu model. Every window has its own
// copy; the model holds the check marks and each copy shows them.
#include <vector>

#include <gtk/gtk.h>

#include "shell/menu_model.h"

namespace velmor::platform {

class HostWindow;

struct RenderedCheck {
  GtkCheckMenuItem* widget = nullptr;
  MenuItem* item = nullptr;
  gulong toggled_handler = 0;
};

struct RenderedMenu {
  GtkMenuBar* bar = nullptr;
  std::vector<RenderedCheck> checks;
};

// Builds the window's menu bar and its accelerators and packs it at the top of the content.
void render_menu_bar(HostWindow& window, MenuBar& model);

// Sets every check item of the copy from the model without reporting a choice.
void show_menu_marks(RenderedMenu& menu);

}  // namespace velmor::platform
