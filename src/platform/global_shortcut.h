#pragma once
// The system-wide new-note shortcut Control+Super+O.
namespace velmor::platform {

class Host;

// A failure is only logged; the program runs without the shortcut.
void register_global_new_note_shortcut(Host& host);

}  // namespace velmor::platform
