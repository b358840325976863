#pragma once
// Keys reach the page before the menu's accelerators. GTK would run an accelerator first and
// the page would never see the key; here the focused web view gets every key press, and only a
// key the page leaves unhandled (WebKit sends those back through the window) may activate a
// menu item. So a key acts once: through the page's own handler or through the menu.
namespace velmor::platform {

class HostWindow;

// Connect after the menu bar is in the window: its F10 handler keeps running first.
void route_keys_to_page_first(HostWindow& window);

}  // namespace velmor::platform
