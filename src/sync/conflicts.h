#pragma once
// Conflict copies a sync client leaves beside a file changed on two machines: notes are reported
// for the user to choose, order files are merged here, keeping the newest readable copy.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_handle.h"
#include "shell/app_state.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

// The note id a conflict copy's name holds. The copies the program itself keeps aside
// ("{id}-conflict-{ms}.json", "{id}-conflict-{ms}-{k}.json") name their note too, so they are
// reported like a sync client's.
std::optional<std::string> extract_uuid_from_name(std::string_view name);
// A direct child name of the notes folder that a sync client made as a conflict copy.
bool is_note_conflict_copy_name(std::string_view name);

// Sends `icloud-conflict-detected` for every conflict copy among the root's notes.
void emit_conflicts(AppHandle& app, const fs::path& root);

std::vector<fs::path> collect_order_file_variants(const fs::path& root, bool trash);
bool has_conflict_order_file_variant(const std::vector<fs::path>& variants, const fs::path& canonical);
void resolve_active_order_file_conflicts_with_writes(AppHandle& app, AppState& state, const fs::path& root);
void resolve_trash_order_file_conflicts_with_writes(AppHandle& app, AppState& state, const fs::path& root);

// The watcher's batch of changed paths that may be conflict copies.
void process_conflict_batch(AppHandle& app, AppState& state, const fs::path& root, const std::set<fs::path>& batch);

// The commands.
Status scan_icloud_conflicts(AppHandle& app, AppState& state);
Status resolve_icloud_conflict(AppState& state, const std::string& note_id, const std::string& conflict_path,
                               bool keep_other_version);

}  // namespace velmor
