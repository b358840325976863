#pragma once
// The command channel's host end: the script-message handler "ipc" of one window, which takes
// the bridge's "invoke", "shell", "emit" and "ready" messages. A message is refused unless it
// carries the current secret, comes from one of our own pages, and every text in it converted
// whole (a lone UTF-16 surrogate or a NUL would cut a command name short). The caller is the
// window whose user-content manager received it; an "invoke" goes to the dispatcher with its
// argument text unread, and a "shell" operation first passes the permission table.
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
