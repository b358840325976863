/*
 * Splits an accelerator text at each "+" and gathers modifier bits until the last part, which must
 * be the key. An unknown modifier or an unusable key makes the whole result empty, so no partial
 * accelerator comes out.
 */
#include "platform/accelerator.h"

#include <string>

namespace velmor::platform {

namespace {

// Names match exactly, case included: "ctrl" is refused.
std::optional<GdkModifierType> modifier_named(std::string_view name) {
  if (name == "CmdOrCtrl" || name == "CommandOrControl" || name == "Cmd" || name == "Command" || name == "Ctrl" ||
      name == "Control")
    return GDK_CONTROL_MASK;
  if (name == "Shift") return GDK_SHIFT_MASK;
  if (name == "Alt" || name == "Option") return GDK_MOD1_MASK;
  if (name == "Super" || name == "Meta") return GDK_SUPER_MASK;
  return std::nullopt;
}

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  if (text.empty()) return std::nullopt;
  Accelerator accelerator;
  std::size_t start = 0;
  while (true) {
    // Modifiers, each followed by "+", then the key.
    std::size_t plus = text.find('+', start);
    std::string_view part = text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    if (plus == std::string_view::npos) {
      // The size counts bytes, so a character of several UTF-8 bytes is refused.
      if (part.size() != 1) return std::nullopt;
      char c = part.front();
      // "Ctrl+Shift+N" gives the key value of "n"; Shift is carried by the mask alone.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      accelerator.key = gdk_unicode_to_keyval(static_cast<unsigned char>(c));
      // GDK sets this bit when a character has no key symbol of its own.
      if (accelerator.key == 0 || (accelerator.key & 0x01000000) != 0) return std::nullopt;
      return accelerator;
    }
    auto modifier = modifier_named(part);
    if (!modifier) return std::nullopt;
    accelerator.modifiers = GdkModifierType(accelerator.modifiers | *modifier);
    start = plus + 1;
  }
}

}  // namespace velmor::platform
