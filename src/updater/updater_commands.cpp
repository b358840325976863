// The updater's commands: `check_for_update` keeps the release it found and answers a handle,
// `download_and_install_update` installs the kept release with "updater-progress" events, and
// `release_update` forgets it. The network and file work runs on the blocking pool.
#include <chrono>
#include <mutex>

#include "shell/command_table.h"
#include "updater/update_service.h"

namespace velmor {

namespace {

struct KeptRelease {
  std::uint64_t handle = 0;
  UpdateRelease release;
};

std::mutex g_kept_mutex;
std::optional<KeptRelease> g_kept;
std::uint64_t g_next_handle = 1;
bool g_installing = false;

std::optional<UpdateRelease> kept_release(std::uint64_t handle) {
  std::lock_guard lock(g_kept_mutex);
  if (!g_kept || g_kept->handle != handle) return std::nullopt;
  return g_kept->release;
}

// Owns a set `g_installing` and clears it when it goes.
struct InstallingFlag {
  bool held = true;
  InstallingFlag() = default;
  InstallingFlag(const InstallingFlag&) = delete;
  InstallingFlag& operator=(const InstallingFlag&) = delete;
  ~InstallingFlag() { clear(); }
  void clear() {
    if (!held) return;
    held = false;
    std::lock_guard lock(g_kept_mutex);
    g_installing = false;
  }
};

Result<UpdaterSettings> settings_or_error() {
  auto settings = updater_settings();
  if (!settings || !settings->transport) return app_error("UpdaterUnavailable", "The updater is not available in this build");
  return std::move(*settings);
}

// Progress in pieces of at least this many bytes (or the last piece): one event per network
// read would flood the interface with thousands of them.
constexpr std::uint64_t kProgressStep = 256 * 1024;

PoolWork check_for_update_command(CommandContext&, CommandArgs&) {
  return [](const std::optional<fs::path>&) -> Answer {
    auto settings = settings_or_error();
    if (!settings) return std::move(settings).error();
    auto found = check_for_update(*settings);
    if (!found) return std::move(found).error();
    if (!*found) return OrderedJson(nullptr);
    std::lock_guard lock(g_kept_mutex);
    g_kept = KeptRelease{g_next_handle++, std::move(**found)};
    return OrderedJson{{"handle", g_kept->handle},
                       {"version", g_kept->release.version},
                       {"currentVersion", settings->current_version},
                       {"notes", g_kept->release.notes}};
  };
}

PoolWork download_and_install_update_command(CommandContext& context, CommandArgs& args) {
  const std::uint64_t handle = args.count("handle");
  AppHandle* app = &context.app;
  return [app, handle](const std::optional<fs::path>&) -> Answer {
    auto settings = settings_or_error();
    if (!settings) return std::move(settings).error();
    auto release = kept_release(handle);
    if (!release) return app_error("UpdateGone", "The update to install is no longer known; check for updates again");
    {
      std::lock_guard lock(g_kept_mutex);
      if (g_installing) return app_error("UpdateInProgress", "An update is being installed already");
      g_installing = true;
    }
    // Cleared however this ends, a throw included: a flag left set would refuse every later
    // install until the program restarts.
    InstallingFlag installing;
    std::uint64_t unreported = 0;
    InstallProgress progress;
    progress.started = [&](std::optional<std::uint64_t> length) {
      OrderedJson payload{{"event", "Started"}};
      if (length) payload["contentLength"] = *length;
      app->emit_all("updater-progress", payload);
    };
    progress.received = [&](std::uint64_t n) {
      unreported += n;
      if (unreported < kProgressStep) return;
      app->emit_all("updater-progress", OrderedJson{{"event", "Progress"}, {"chunkLength", unreported}});
      unreported = 0;
    };
    Status installed = download_and_install_update(*settings, *release, progress);
    if (unreported > 0)
      app->emit_all("updater-progress", OrderedJson{{"event", "Progress"}, {"chunkLength", unreported}});
    {
      std::lock_guard lock(g_kept_mutex);
      if (installed && g_kept && g_kept->handle == handle) g_kept.reset();
    }
    installing.clear();
    if (!installed) return std::move(installed).error();
    app->emit_all("updater-progress", OrderedJson{{"event", "Finished"}});
    return OrderedJson{{"version", release->version}};
  };
}

Answer release_update_command(CommandContext&, CommandArgs& args) {
  const std::uint64_t handle = args.count("handle");
  std::lock_guard lock(g_kept_mutex);
  if (g_kept && g_kept->handle == handle && !g_installing) g_kept.reset();
  return OrderedJson(nullptr);
}

}  // namespace

void register_updater_commands(CommandTable& table) {
  table.add_async("check_for_update", check_for_update_command, /*reads_vault_root=*/false,
                  "Failed to check for updates: ");
  table.add_async("download_and_install_update", download_and_install_update_command, /*reads_vault_root=*/false,
                  "Failed to install the update: ");
  table.add_sync("release_update", release_update_command, /*needs_state=*/false);
}

}  // namespace velmor
