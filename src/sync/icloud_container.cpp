/*
 * Derives the documents folder from the container root the system service reports, and judges
 * whether it can be used. The two checks differ on purpose: resolve_availability accepts a folder
 * that does not exist yet, while ensure_disable_source_icloud_available demands one that can be
 * listed, because notes are to be copied out of it.
 */
#include "sync/icloud_container.h"

#include <dirent.h>
#include <sys/stat.h>

#include "sync/sync_services.h"

namespace velmor {

std::optional<std::string> resolve_icloud_container_root_via_system() { return sync_services().container->root(); }

Result<fs::path> resolve_icloud_documents_dir() {
  auto root = resolve_icloud_container_root_via_system();
  if (!root) return app_error("ICloudUnavailable", kNotSignedInReason);
  return fs::path(*root) / "Documents";
}

IcloudAvailability resolve_availability() {
  auto root = resolve_icloud_container_root_via_system();
  if (!root) return {false, kNotSignedInReason};
  struct stat st;
  // Not created yet counts as available: the program makes it itself.
  if (::stat((fs::path(*root) / "Documents").c_str(), &st) != 0) return {true, std::nullopt};
  // Something other than a directory under that name cannot be used as the vault, so it counts as
  // not available.
  if (S_ISDIR(st.st_mode)) return {true, std::nullopt};
  return {false, kContainerNotFoundReason};
}

Result<fs::path> ensure_disable_source_icloud_available(const std::optional<fs::path>& source) {
  auto refuse = [] {
    return app_error("ICloudUnavailable",
                     "Cannot disable iCloud sync: iCloud is not available. Your notes are stored in iCloud and need "
                     "to be copied back to local storage first. Please sign into iCloud and try again.");
  };
  if (!source) return refuse();
  struct stat st;
  if (::stat(source->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return refuse();
  // stat also succeeds on a directory whose entries may not be read, so opening it is the real
  // test.
  DIR* listing = ::opendir(source->c_str());
  if (!listing) return refuse();
  ::closedir(listing);
  return *source;
}

OrderedJson icloud_availability_to_json(const IcloudAvailability& availability) {
  return OrderedJson{{"available", availability.available},
                     {"reason", availability.reason ? OrderedJson(*availability.reason) : OrderedJson(nullptr)}};
}

}  // namespace velmor
