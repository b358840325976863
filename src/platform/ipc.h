#pragma once
// The command channel's host end: the script-message handler "ipc" of one window, which takes
// the bridge's "invoke", "shell", "emit" and "ready" messages.
namespace velmor::platform {

class HostWindow;

void attach_ipc(HostWindow& window);
void detach_ipc(HostWindow& window);

}  // namespace velmor::platform
