#pragma once
// The host's own operations that pages call with "shell" messages (windows, web views, dialogs,
// the opener, paths, process control), run for the calling window after the permission check.
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "json/json.h"

namespace velmor::platform {

class HostWindow;

// The result, or the plain text the call is refused with.
using ShellOutcome = std::variant<Json, std::string>;
// Called once, on the main thread; dialogs call it when the user is done.
using ShellDone = std::function<void(ShellOutcome)>;

// Main thread only. The caller has checked the permission already.
void run_shell_operation(HostWindow& caller, std::string_view op, const Json& args, ShellDone done);

// The address an opener call targets, for the permission check ("" when absent).
std::string shell_operation_address(std::string_view op, const Json& args);

// The event a page listens to for its window's close requests (see "event.listen").
inline constexpr const char* kCloseRequestedEvent = "velmor:close-requested";
// The event a page listens to so that quitting waits for it to write what it has pending; it
// answers with "process.quit_ready" (run_events.h).
inline constexpr const char* kQuitRequestedEvent = "velmor:quit-requested";

}  // namespace velmor::platform
