#pragma once
// Resetting the data this device keeps: the sync state, the local vault, the page versions and
// the onboarding flag are deleted, then the program restarts 120 ms later.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "shell/app_handle.h"
#include "shell/result.h"

namespace velmor {

inline constexpr std::chrono::milliseconds kResetRestartDelay{120};

struct ResetLocalDataFailure {
  std::string path;
  std::string error;
};

struct ResetLocalDataResponse {
  std::vector<std::string> deleted_paths;
  std::vector<ResetLocalDataFailure> failed_paths;
  bool scheduled_exit = true;
};

// Fails only when the data directory cannot be resolved ("ResetFailed", nothing deleted) or
// when no restart can be scheduled at all ("ResetFailed", after the deletions).
Result<ResetLocalDataResponse> reset_local_data(AppHandle& app);

OrderedJson reset_local_data_response_to_json(const ResetLocalDataResponse& response);

// The first step of a reset: stopping the change watcher, which must not see the vault vanish.
// The sync subsystem registers it; without one the step does nothing.
void set_reset_watcher_stop_hook(std::function<void()> hook);

// Starts a detached thread running the function; the error text when no thread could start.
using DetachedThreadStarter = std::function<std::optional<std::string>(std::function<void()>)>;
// Replaces the thread start of the restart (an empty function restores the system's).
void set_restart_thread_starter_for_testing(DetachedThreadStarter starter);

}  // namespace velmor
