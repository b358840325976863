#pragma once
// The command channel's host end: the script-message handler "ipc" of one window, which takes
// the bridge's "invoke", "shell", "emit" and "ready" messages.
namespace velmor::platform {

class HostWindow;

void attach_ipc(HostWindow& window);
void detach_ipc(HostWindow& window);

// Injects a bridge with a fresh secret for the next document; messages without the current
// secret are refused, so no other frame or script can reach native code.
void renew_bridge(HostWindow& window);
// Renews the bridge at the start of every page load of the window's view.
void renew_bridge_per_page_load(HostWindow& window);

}  // namespace velmor::platform
