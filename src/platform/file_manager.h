#pragma once
// Showing vault files in the desktop's file manager: the freedesktop FileManager1 interface on
// the session bus, else the folder opened with its default handler. Nothing is ever run
// through a shell, and a file is only shown in its folder, never opened.
#include <filesystem>
#include <optional>

#include "shell/app_handle.h"

namespace velmor::platform {

std::optional<RevealFailure> reveal_in_file_manager(const std::filesystem::path& path, RevealMode mode);

}  // namespace velmor::platform
