#pragma once
// Hands the compiled update feed, the key in force and the executable to the updater.
#include <string>

#include "config/app_config.h"

namespace velmor::platform {

void install_updater_settings(const AppConfig& config, const std::string& public_key);

}  // namespace velmor::platform
