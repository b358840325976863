#pragma once
// Which windows may call which of the host's own operations: only the windows "main" and
// "editor-*", only the operations granted (the channel has already refused pages not our own).
// The application's commands are not in this table: every window of the interface may call them.
#include <string_view>

namespace velmor {

// True when the window with this label may call the shell operation `op` from our own origin.
// `address` is the target of an opener call (ignored for other operations).
bool shell_operation_allowed(std::string_view window_label, std::string_view op, std::string_view address = {});

// Opener scope: "mailto:*", "tel:*", "http://*", "https://*".
bool opener_address_allowed(std::string_view address);

}  // namespace velmor
