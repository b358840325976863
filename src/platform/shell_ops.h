#pragma once
// The host's own operations that pages call with "shell" messages (windows for now), run for
// the calling window after the permission check.
#include <string>
#include <string_view>
#include <variant>

#include "json/json.h"

namespace velmor::platform {

class HostWindow;

// The result, or the plain text the call is refused with.
using ShellOutcome = std::variant<Json, std::string>;

// Main thread only. The caller has checked the permission already.
ShellOutcome run_shell_operation(HostWindow& caller, std::string_view op, const Json& args);

// The address an opener call targets, for the permission check ("" when absent).
std::string shell_operation_address(std::string_view op, const Json& args);

}  // namespace velmor::platform
