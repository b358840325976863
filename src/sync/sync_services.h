#pragma once
// What the sync code needs of the machine, behind small interfaces so tests can stand in for
// each: the cloud container, the change source, the clock with its sleeps, and thread starts.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmor {

namespace fs = std::filesystem;

// The folder a sync client keeps in step between machines. Its "Documents" is the synced vault.
class CloudContainer {
 public:
  virtual ~CloudContainer() = default;
  // The container's root as text, or none when the user is not signed in.
  virtual std::optional<std::string> root() = 0;
};

// The folder named by VELMOR_CLOUD_CONTAINER, else the one chosen in the settings
// (`sync_folder_choice.h`); none, or a missing folder, means not signed in.
class EnvCloudContainer : public CloudContainer {
 public:
  std::optional<std::string> root() override;
};

enum class ChangeKind { Create, Modify, Remove, Other };

struct ChangeEvent {
  ChangeKind kind = ChangeKind::Other;
  std::vector<fs::path> paths;  // absolute
};
struct ChangeError {
  std::string text;
};
struct ChangeTimeout {};
struct ChangeClosed {};
using ChangeWait = std::variant<ChangeEvent, ChangeError, ChangeTimeout, ChangeClosed>;

// A running watch of one directory tree.
class ChangeSource {
 public:
  virtual ~ChangeSource() = default;
  // The next result, waiting at most `timeout`; returns early after `interrupt`.
  virtual ChangeWait next(std::chrono::milliseconds timeout) = 0;
  // Wakes a waiting `next`; any thread.
  virtual void interrupt() = 0;
};

struct ChangeSourceFailure {
  bool creating = false;  // true: the source could not be made; false: the tree could not be watched
  std::string text;
};

class ChangeSourceFactory {
 public:
  virtual ~ChangeSourceFactory() = default;
  virtual std::variant<std::unique_ptr<ChangeSource>, ChangeSourceFailure> watch(const fs::path& root) = 0;
};

// Raw inotify over every directory of the tree (symbolic links never followed), with an
// eventfd to interrupt the wait.
std::shared_ptr<ChangeSourceFactory> make_inotify_change_source_factory();

class SyncClock {
 public:
  virtual ~SyncClock() = default;
  virtual std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
  virtual void sleep_for(std::chrono::milliseconds duration);
};

// Starts a detached background thread; false when no thread could be started.
using ThreadStarter = std::function<bool(std::function<void()>)>;
bool start_detached_sync_thread(std::function<void()> body);

struct SyncServices {
  std::shared_ptr<CloudContainer> container;
  std::shared_ptr<ChangeSourceFactory> changes;
  std::shared_ptr<SyncClock> clock;
  ThreadStarter start_thread;
};

// The services in use (a copy); the real ones until replaced.
SyncServices sync_services();
// Replaces the services; members left empty get the real ones.
void set_sync_services(SyncServices services);

// Unix milliseconds now: whole, capped at the largest signed 64-bit value, 0 before 1970.
std::uint64_t sync_now_unix_millis();

}  // namespace velmor
