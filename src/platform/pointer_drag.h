#pragma once
// Moving a window by its top strip. The page asks for a drag on a press of the primary button
// (the host starts it from the press it saw on the web view); a double click on an element
// marked as a drag region toggles maximise through the host's own script, once.
#include <string>

#include <webkit2/webkit2.h>

namespace velmor::platform {

class HostWindow;

// The attribute that marks a drag region in the interface.
inline constexpr const char* kDragRegionAttribute = "data-velmor-drag-region";

void track_pointer_presses(HostWindow& window);

// Starts a move of the window from the button press still held; false when none is held.
bool start_window_drag(HostWindow& window);

// Maximised ⇄ normal size.
void toggle_maximized(HostWindow& window);

// The drag-region script every page gets at document start, and its policy source.
void add_drag_region_script(WebKitUserContentManager* manager);
const std::string& drag_region_script_hash();

}  // namespace velmor::platform
