/*
 * Holds the process-wide set of services the sync code runs on and supplies the real ones. Callers
 * get a copy taken under the mutex, whose shared pointers keep those services alive even after
 * another set replaces them.
 */
#include "sync/sync_services.h"

#include "sync/sync_folder_choice.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace velmor {

namespace {

// Both leaked on purpose: the detached sync threads may still read them while static
// destructors run at exit.
std::mutex& services_mutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

SyncServices with_defaults(SyncServices services) {
  if (!services.container) services.container = std::make_shared<EnvCloudContainer>();
  if (!services.changes) services.changes = make_inotify_change_source_factory();
  if (!services.clock) services.clock = std::make_shared<SyncClock>();
  if (!services.start_thread) services.start_thread = start_detached_sync_thread;
  return services;
}

SyncServices& current() {
  static auto* services = new SyncServices(with_defaults({}));
  return *services;
}

}  // namespace

std::optional<std::string> EnvCloudContainer::root() {
  SyncFolderSetting setting = current_sync_folder_setting();
  if (!setting.path) return std::nullopt;
  struct stat st;
  // Checked at each call, so a folder that disappears reads as not signed in from the next call
  // on.
  if (::stat(setting.path->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return setting.path;
}

void SyncClock::sleep_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

bool start_detached_sync_thread(std::function<void()> body) {
  try {
    // The catch covers only the start of the thread; an exception that leaves body on the new
    // thread ends the process.
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

SyncServices sync_services() {
  std::lock_guard<std::mutex> l(services_mutex());
  return current();
}

void set_sync_services(SyncServices services) {
  std::lock_guard<std::mutex> l(services_mutex());
  // Builds on the given set, not the current one: after a replaced clock, a call naming only a
  // container brings the real clock back.
  current() = with_defaults(std::move(services));
}

std::uint64_t sync_now_unix_millis() {
  using namespace std::chrono;
  auto since = system_clock::now().time_since_epoch();
  // A negative count would turn into a huge number in the unsigned result.
  if (since.count() < 0) return 0;
  auto ms = duration_cast<milliseconds>(since).count();
  constexpr auto cap = std::numeric_limits<std::int64_t>::max();
  return static_cast<std::uint64_t>(ms > cap ? cap : ms);
}

}  // namespace velmor
