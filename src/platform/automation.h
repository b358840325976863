#pragma once
// --automation: WebDriver (WebKitWebDriver) may drive the program. A session's request for a
// web view is answered with the main window's view, which was created controlled by automation.
#include <string_view>

#include <webkit2/webkit2.h>

#include "platform/shell_ops.h"

namespace velmor::platform {

class Host;
class HostWindow;

void enable_automation(WebKitWebContext* context, Host& host);

// A driver ends its session by closing the session's views; the window goes with its view.
void close_window_with_view(HostWindow& window);

// What WebDriver cannot see, for tests only (never offered without --automation):
// "automation.windows" the windows' state, "automation.menu" the caller's rendered menu bar,
// "automation.choose_menu_item" {path: [labels…]} chooses an item as a click would,
// "automation.drop_files" {uriList, x?, y?} feeds a drop through the caller's drop handler,
// "automation.script_dialogs" {answers: […]} answers the next dialogs (no dialog shows),
// "automation.dialog_requests" the dialogs answered so, "automation.opened_addresses" what the
// opener was asked to open (it opens nothing under automation), "automation.request_close"
// {label} closes a window as its close button would; the print operations are print.h's.
bool is_automation_operation(std::string_view op);
ShellOutcome run_automation_operation(HostWindow& caller, std::string_view op, const Json& args);

}  // namespace velmor::platform
