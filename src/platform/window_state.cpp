#include "platform/window_state.h"

namespace velmor::platform {

// The window-state store is not built yet; until it is, the configured geometry stands.
void restore_saved_window_state(HostWindow&) {}

}  // namespace velmor::platform
