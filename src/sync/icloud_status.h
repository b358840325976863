#pragma once
// Start-up calls of the cloud-folder status cache. The cloud folder is not wired in yet, so the
// cached status stays "not signed in" and no background thread is started.
#include "shell/app_handle.h"
#include "shell/app_state.h"

namespace velmor {

void initialize_icloud_status_cache(AppHandle& app, AppState& state);
void warm_icloud_container_best_effort(AppHandle& app, AppState& state);

}  // namespace velmor
