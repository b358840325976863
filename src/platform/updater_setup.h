#pragma once
// Hands the compiled update feed, the key in force and the executable to the updater. Under
// --automation without a test feed the updater answers that it is not available, so tests never
// reach the real feed. The update-test copy of the program (`velmor-update-test`, built with
// VELMOR_UPDATER_TEST_FEED, never for Release) differs only in taking its feed from that
// variable, on the loopback.
#include <string>

#include "config/app_config.h"

namespace velmor::platform {

void install_updater_settings(const AppConfig& config, const std::string& public_key);

}  // namespace velmor::platform
