#pragma once
// Where a Markdown export may write: the export root below the folder the user picked, file
// paths below that root, and the overwrite mode. Outside input never names a place outside
// the chosen folder.
#include <filesystem>
#include <optional>
#include <string>

#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

enum class ExportOverwriteMode { Skip, Overwrite };

// The canonical export root: the canonical `target_dir`, or the bundle folder of that name
// inside it (created with its parents). A bundle name must be one plain folder name.
Result<fs::path> resolve_export_root(const std::string& target_dir, const std::optional<std::string>& bundle_dir_name);

// The bundle name as a folder name, or the error that refuses it; none when the trimmed name
// is empty (the export goes straight into the target). Touches no disk.
Result<std::optional<std::string>> check_bundle_dir_name(const std::optional<std::string>& bundle_dir_name);

// `relative_path` below `root`: "." steps are skipped, ".." and absolute paths refused.
Result<fs::path> safe_join_export_relative(const fs::path& root, const std::string& relative_path);

// Absent or blank is skip; "skip" or "overwrite" in any ASCII case, with white space around.
Result<ExportOverwriteMode> parse_export_overwrite_mode(const std::optional<std::string>& mode);

}  // namespace velmor
