// The shell's own commands.
#include "shell/command_table.h"
#include "shell/desktop_settings.h"
#include "shell/global_shortcut.h"
#include "shell/onboarding.h"

namespace velmor {

// The onboarding handlers use only context.app and are registered with needs_state false.
// signal_ready_to_reveal dereferences context.state, so it must not be registered that way.
void register_shell_commands(CommandTable& table) {
  table.add_sync("signal_ready_to_reveal", [](CommandContext& context, CommandArgs&) -> Answer {
    signal_ready_to_reveal(context.app, *context.state);
    return Json(nullptr);
  });
  table.add_sync("sync_menu_settings", [](CommandContext& context, CommandArgs& args) -> Answer {
    MenuSettingsPayload payload = args.record("payload", read_menu_settings_payload);
    sync_menu_settings(context.app, payload);
    return Json(nullptr);
  });
  table.add_sync(
      "has_completed_onboarding",
      [](CommandContext& context, CommandArgs&) -> Answer {
        auto done = has_completed_onboarding(context.app);
        // The string alternative is the failure text and becomes the rejection. A false in the
        // other alternative is an ordinary answer, not an error.
        if (auto* text = std::get_if<std::string>(&done)) return PlainRejection{*text};
        return Json(std::get<bool>(done));
      },
      /*needs_state=*/false);
  table.add_sync(
      "complete_onboarding",
      [](CommandContext& context, CommandArgs&) -> Answer {
        auto done = complete_onboarding(context.app);
        // Only the failure alternative is examined, since success has nothing to report beyond
        // null.
        if (auto* text = std::get_if<std::string>(&done)) return PlainRejection{*text};
        return Json(nullptr);
      },
      /*needs_state=*/false);
}

}  // namespace velmor
