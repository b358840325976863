#include "platform/updater_setup.h"

#include <cstdlib>

#include "platform/launch_options.h"
#include "platform/restart.h"
#include "updater/update_service.h"

namespace velmor::platform {

void install_updater_settings(const AppConfig& config, const std::string& public_key) {
  UpdaterSettings settings;
  if (!config.updater.endpoints.empty()) settings.feed_url = config.updater.endpoints.front();
  settings.public_key = public_key;
  settings.current_version = config.version;
  settings.executable = recorded_executable_path();
  // What downloads a killed run left beside the program goes now, before any new one starts.
  if (!settings.executable.empty()) remove_dead_update_downloads(settings.executable.parent_path());
#ifdef VELMOR_UPDATER_TEST_FEED
  // Test builds only: a feed on this machine's loopback, for the end-to-end test of updating.
  if (const char* feed = std::getenv("VELMOR_UPDATER_TEST_FEED"); feed && *feed) {
    settings.feed_url = feed;
    settings.allow_loopback = true;
  }
#endif
  // A program driven by tests never reaches the real release feed: without a test feed its
  // updater answers that it is not available.
  if (launch_options().automation && !settings.allow_loopback) {
    set_updater_settings(std::move(settings));
    return;
  }
  settings.transport = curl_update_transport(settings.allow_loopback);
  set_updater_settings(std::move(settings));
}

}  // namespace velmor::platform
