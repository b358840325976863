#pragma once
// What the vault's page, folder, trash and order directories looked like after the last clean
// start-up upkeep, kept in the data directory so that a start over an unchanged vault does not
// read every page again. One directory pass: every entry's name, inode, size, modification and
// change times.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmor {

namespace fs = std::filesystem;

inline constexpr const char* kStartupFingerprintFileName = "startup-upkeep.fingerprint";

// The fingerprint of the directories the upkeep reads under `root` (every upkeep sequence
// leaves them equally clean). Nothing when it cannot be trusted: a directory that cannot be
// read, a link, a ".tmp-" name (the housekeeping's verdict on it changes with time), or an
// entry changed in the last two seconds (a later change within the file system's time
// resolution would go unseen).
std::optional<std::string> startup_vault_fingerprint(const fs::path& root);

// How long an entry must have stood unchanged to be vouched for (2 s); tests shorten it, as
// their files are always new.
void set_startup_fingerprint_settle(std::chrono::nanoseconds settle);

// The recorded fingerprint, none when there is no record.
std::optional<std::string> recorded_startup_fingerprint(const fs::path& app_data_dir);
bool startup_fingerprint_recorded(const fs::path& app_data_dir, const std::string& fingerprint);
void record_startup_fingerprint(const fs::path& app_data_dir, const std::string& fingerprint);
// Removed before an upkeep starts: a crash before the next record leaves none.
void forget_startup_fingerprint(const fs::path& app_data_dir);

}  // namespace velmor
