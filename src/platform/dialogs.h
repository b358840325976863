#pragma once
// The host's file and message dialogs: GtkFileChooserNative for open and save, GtkMessageDialog
// for message, ask and confirm. None runs a nested main loop; each answers when the user is
// done. An accepted open dialog answers readable files or an error saying why not, and takes no
// keys between a Return on a file in its location field and its answer. Under --automation a test may script the answers instead (no dialog is shown then).
// Every file dialog's answer, real or scripted, is remembered as the user's choice, the only
// paths the path-taking commands act on.
#include <string_view>

#include "platform/shell_ops.h"

namespace velmor::platform {

class HostWindow;

// `op` is one of "dialog.open", "dialog.save", "dialog.message", "dialog.ask", "dialog.confirm".
void run_dialog(HostWindow& parent, std::string_view op, const Json& args, ShellDone done);

// Automation: the answers the next dialogs give, in order; each request is recorded.
void script_dialog_answers(const Json& answers);
Json take_dialog_requests();

}  // namespace velmor::platform
