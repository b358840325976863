#pragma once
// The updater: checks the feed for a newer version, downloads its package beside the running
// executable (`.velmor-update-<uuid>`, mode 0600, held under `flock` while it is written) while
// hashing it, verifies the minisign signature and that it is an executable of this machine's kind
// (ELF, this build's class, byte order and machine), makes the file executable, flushes it and
// starts it once with `--version` (program_trial.h): only a file that answers the release's
// version in time is renamed over the old one. On any failure the running program's file stays as
// it was and the partial download is removed; downloads no live writer holds are removed at
// start-up and before each download.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"
#include "updater/update_feed.h"
#include "updater/update_transport.h"

namespace velmor {

namespace fs = std::filesystem;

// How long a downloaded update has to answer its version before it is killed and refused.
inline constexpr std::chrono::milliseconds kUpdateAnswerLimit{10000};

struct UpdaterSettings {
  std::string feed_url;
  std::string public_key;  // the configured form (base64 of the minisign public key file)
  std::string current_version;
  fs::path executable;  // the file an install replaces
  bool allow_loopback = false;
  std::uint64_t max_feed_bytes = 1u << 20;
  std::uint64_t max_package_bytes = 512ull << 20;
  std::chrono::milliseconds answer_limit = kUpdateAnswerLimit;
  UpdateTransport transport;
};

// The host's settings, set once at start-up (tests set their own).
void set_updater_settings(UpdaterSettings settings);
std::optional<UpdaterSettings> updater_settings();

// The feed's release when it is newer than the running version, none when it is not.
Result<std::optional<UpdateRelease>> check_for_update(const UpdaterSettings& settings);

struct InstallProgress {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::uint64_t chunk_length)> received;
};

Status download_and_install_update(const UpdaterSettings& settings, const UpdateRelease& release,
                                   const InstallProgress& progress);

// Whether the file's first bytes are the ELF header of an executable this build could be
// replaced by: its class, byte order and machine.
bool is_executable_for_this_machine(std::string_view header);

// Removes from `dir` the ".velmor-update-" downloads whose program is gone (those no live
// download holds locked). Every failure is ignored.
void remove_dead_update_downloads(const fs::path& dir);

}  // namespace velmor
