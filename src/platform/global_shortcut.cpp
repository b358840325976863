#include "platform/global_shortcut.h"

namespace velmor::platform {

// The key grab is not built yet; until it is, the program runs without the shortcut.
void register_global_new_note_shortcut(Host&) {}

}  // namespace velmor::platform
