// The shell's own commands.
#include "shell/command_table.h"
#include "shell/onboarding.h"

namespace velmor {

void register_shell_commands(CommandTable& table) {
  table.add_sync(
      "has_completed_onboarding",
      [](CommandContext& context, CommandArgs&) -> Answer {
        auto done = has_completed_onboarding(context.app);
        if (auto* text = std::get_if<std::string>(&done)) return PlainRejection{*text};
        return Json(std::get<bool>(done));
      },
      /*needs_state=*/false);
  table.add_sync(
      "complete_onboarding",
      [](CommandContext& context, CommandArgs&) -> Answer {
        auto done = complete_onboarding(context.app);
        if (auto* text = std::get_if<std::string>(&done)) return PlainRejection{*text};
        return Json(nullptr);
      },
      /*needs_state=*/false);
}

}  // namespace velmor
