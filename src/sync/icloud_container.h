#pragma once
// The cloud container, its documents folder (the synced vault) and whether it can be used.
#include <filesystem>
#include <optional>
#include <string>

#include "json/json.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

inline constexpr const char* kNotSignedInReason = "iCloud is not signed in";
inline constexpr const char* kContainerNotFoundReason =
    "iCloud container not found \xE2\x80\x94 check your Apple Developer provisioning";

struct IcloudAvailability {
  bool available = false;
  std::optional<std::string> reason;
};

std::optional<std::string> resolve_icloud_container_root_via_system();
// <container>/Documents, or "ICloudUnavailable" "iCloud is not signed in".
Result<fs::path> resolve_icloud_documents_dir();
IcloudAvailability resolve_availability();
// The cloud vault that turning sync off copies back, when it is a listable directory.
Result<fs::path> ensure_disable_source_icloud_available(const std::optional<fs::path>& source);

OrderedJson icloud_availability_to_json(const IcloudAvailability& availability);

}  // namespace velmor
