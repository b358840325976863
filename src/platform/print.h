#pragma once
// Printing a page: WebKit's print operation with GTK's print dialog ("Print to File" writes a
// PDF). The page's title, which the interface sets to the note's file name while it prints, is
// the name the dialog proposes; the choices of the last print are offered again.
#include <string_view>

#include "platform/shell_ops.h"

namespace velmor::platform {

class HostWindow;

// "webview.print": prints the caller's page as it is laid out for paper. Answers
// {printed: bool} once the dialog is closed and the job is done, so the page keeps what it
// prints in place until then. WebKit offers no dialog that answers later: the dialog runs its
// own main loop while it is open.
void print_page(HostWindow& window, ShellDone done);

// A page's own window.print() takes the same way (file name, last choices).
void attach_print(HostWindow& window);

// Automation only: "automation.print_to_pdf" {path} makes the next print of any window write
// that PDF file without a dialog; "automation.prints" answers the prints done so, each
// {window, path, ok, error}, and forgets them.
bool is_print_automation_operation(std::string_view op);
ShellOutcome run_print_automation_operation(std::string_view op, const Json& args);

}  // namespace velmor::platform
