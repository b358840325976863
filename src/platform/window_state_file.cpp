/*
 * Replaces a file by writing the new text to a sibling and renaming that over the target. The
 * first step to fail ends the call with its error text, and the old file stays in place until the
 * rename succeeds.
 */
#include "platform/window_state_file.h"

#include <fmt/format.h>
#include <system_error>

#include "shell/file_system.h"
#include "shell/fs_util.h"
#include "vault/atomic_write.h"

namespace velmor::platform {

std::optional<std::string> write_window_state_file(const fs::path& path, std::string_view text) {
  if (int error = create_dir_all(path.parent_path()); error != 0)
    return fmt::format("cannot create {}: {}", lossy_path_text(path.parent_path()), std::generic_category().message(error));
  // One fixed name, so even a crash between the steps leaves at most one stray file behind.
  fs::path partial = path;
  // Appended to the whole name: window-state.json becomes window-state.json.partial, in the same
  // directory, so the rename never crosses file systems.
  partial += ".partial";
  if (Status written = write_temp_file(partial, text, kTempFileActions); !written)
    return fmt::format("cannot write {}: {}", lossy_path_text(partial), written.error().message);
  if (int error = file_system().rename(partial, path); error != 0) {
    discard_temp_file(partial);
    return fmt::format("cannot replace {}: {}", lossy_path_text(path), std::generic_category().message(error));
  }
  // The new file is already in place here, so a failed sync is not reported.
  sync_dir_best_effort(path.parent_path());
  return std::nullopt;
}

}  // namespace velmor::platform
