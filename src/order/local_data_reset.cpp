/*
 * Deletes the data the program keeps under its app data directory and then has the program
 * restarted. A reset stops the change watcher first, resolves the directory, removes four entries
 * one after another and only then schedules the restart. A deletion that fails is logged and
 * recorded in the response and the reset goes on, while an unresolved directory or a restart that
 * cannot be scheduled turns the answer into an error. The watcher stop and the thread starter are
 * replaceable hooks that share one mutex.
 */
#include "order/local_data_reset.h"

#include <array>
#include <cerrno>
#include <fmt/format.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <variant>

#include "shell/file_system.h"
#include "order/file_ops.h"
#include "shell/app_error.h"
#include "shell/fs_util.h"
#include "vault/file_io.h"

namespace velmor {

namespace {

std::mutex g_hooks_mutex;
std::function<void()> g_watcher_stop;
DetachedThreadStarter g_thread_starter;

std::optional<std::string> start_detached_thread(std::function<void()> fn) {
  try {
    std::thread(std::move(fn)).detach();
    return std::nullopt;
  } catch (const std::system_error& e) {
    return std::string(e.what());
  }
}

void stop_change_watcher() {
  // Copied under the lock but called after it is released, so the hook may itself use the setters
  // below without locking the non-recursive mutex twice.
  std::function<void()> stop;
  {
    std::lock_guard<std::mutex> l(g_hooks_mutex);
    stop = g_watcher_stop;
  }
  if (stop) stop();
}

// A restart thread that cannot start falls back to a timer of the main loop, so the reset the
// user asked for is not left half-done without a restart.
std::optional<std::string> schedule_restart(AppHandle& app) {
  DetachedThreadStarter starter;
  {
    std::lock_guard<std::mutex> l(g_hooks_mutex);
    starter = g_thread_starter;
  }
  if (!starter) starter = start_detached_thread;
  AppHandle* handle = &app;
  // The function captures a plain pointer and runs detached, after this call has returned; the app
  // handle must still exist when the 120 ms have passed.
  auto failed = starter([handle] {
    std::this_thread::sleep_for(kResetRestartDelay);
    handle->restart_application();
  });
  if (!failed) return std::nullopt;
  log_line(fmt::format("[reset_local_data] Failed to start the restart thread: {}; restarting from a main-loop timer",
                       *failed));
  // When the timer is refused too, the text of the thread failure is what the caller gets.
  if (app.run_on_main_after(kResetRestartDelay, [handle] { handle->restart_application(); })) return std::nullopt;
  return failed;
}

void delete_target(const fs::path& path, ResetLocalDataResponse& response) {
  const std::string text = lossy_path_text(path);
  struct stat st;
  if (int err = file_system().lstat(path, st)) {
    // A path that does not exist goes into neither list, so resetting a device without stored data
    // reports no deletions and no failures.
    if (err == ENOENT) return;
    std::string error = os_error_text(err);
    log_line(fmt::format("[reset_local_data] Failed to read path metadata {}: {}", text, error));
    response.failed_paths.push_back({text, error});
    return;
  }
  // A symbolic link is removed itself, never what it points to.
  const VaultFileOps& ops = vault_file_ops();
  int err = S_ISDIR(st.st_mode) ? ops.remove_tree(path) : ops.remove_file(path);
  // ENOENT here means the entry vanished between the lstat and the removal; it too goes into
  // neither list.
  if (err == 0) {
    response.deleted_paths.push_back(text);
  } else if (err != ENOENT) {
    std::string error = os_error_text(err);
    log_line(fmt::format("[reset_local_data] Failed to delete {}: {}", text, error));
    response.failed_paths.push_back({text, error});
  }
}

}  // namespace

void set_reset_watcher_stop_hook(std::function<void()> hook) {
  std::lock_guard<std::mutex> l(g_hooks_mutex);
  g_watcher_stop = std::move(hook);
}

void set_restart_thread_starter_for_testing(DetachedThreadStarter starter) {
  std::lock_guard<std::mutex> l(g_hooks_mutex);
  g_thread_starter = std::move(starter);
}

Result<ResetLocalDataResponse> reset_local_data(AppHandle& app) {
  stop_change_watcher();
  DirResult dir = app.app_data_dir();
  if (auto* error = std::get_if<std::string>(&dir))
    return app_error("ResetFailed", "Failed to resolve app data dir: " + *error);
  const fs::path data = std::get<fs::path>(dir);

  ResetLocalDataResponse response;
  for (const char* name : {"sync_state.json", "vault", "versions", "onboarding.json"}) delete_target(data / name, response);
  if (auto failed = schedule_restart(app)) return app_error("ResetFailed", "Failed to schedule restart: " + *failed);
  return response;
}

OrderedJson reset_local_data_response_to_json(const ResetLocalDataResponse& response) {
  OrderedJson failed = OrderedJson::array();
  for (const ResetLocalDataFailure& f : response.failed_paths) failed.push_back(OrderedJson{{"path", f.path}, {"error", f.error}});
  return OrderedJson{{"deletedPaths", response.deleted_paths}, {"failedPaths", std::move(failed)},
              {"scheduledExit", response.scheduled_exit}};
}

}  // namespace velmor
