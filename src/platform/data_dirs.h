#pragma once
// The per-user directories of the program, after the XDG base directory rules.
#include <filesystem>

#include "shell/app_handle.h"

namespace velmor::platform {

// $XDG_DATA_HOME/<identifier> (default ~/.local/share/<identifier>).
DirResult user_data_dir();
// $XDG_CONFIG_HOME/<identifier> (default ~/.config/<identifier>).
DirResult user_config_dir();
// $XDG_CACHE_HOME/<identifier> (default ~/.cache/<identifier>).
DirResult user_cache_dir();

}  // namespace velmor::platform
