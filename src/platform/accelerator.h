#pragma once
// Menu accelerators as the menu model writes them ("CmdOrCtrl+Shift+N") in GTK's terms.
#include <optional>
#include <string_view>

#include <gdk/gdk.h>

namespace velmor::platform {

struct Accelerator {
  guint key = 0;
  GdkModifierType modifiers = GdkModifierType(0);
};

// "CmdOrCtrl" and "Cmd" are Control here; the key is one character. Nothing for an empty or
// unreadable text.
std::optional<Accelerator> parse_accelerator(std::string_view text);

}  // namespace velmor::platform
