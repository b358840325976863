/*
 * Answers which folder sync uses and records a new choice. A query takes the environment variable
 * first and otherwise reads the stored record from disk again, so there is no cached choice to
 * refresh after a write. The two registered directories are process-wide state behind one mutex,
 * and until a configuration directory is registered no stored choice is found. Choosing a folder
 * runs all its refusals before it creates or writes anything, and reading tests the stored path
 * against the same folder rules once more.
 */
#include "sync/sync_folder_choice.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

#include "json/json_reader.h"
#include "json/json_writer.h"
#include "shell/fs_util.h"
#include "shell/user_paths.h"
#include "sync/sync_state.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"
#include "vault/vault_root.h"

namespace velmor {

namespace {

std::mutex g_config_dir_mutex;
std::optional<fs::path> g_config_dir;
std::optional<fs::path> g_data_dir;

const JsonShape kSyncFolderShape{{"path"}, {}};

constexpr PathRefusal kRefusal{"InvalidSyncFolder", "Sync folder: the path"};

AppError refused(std::string message) { return app_error("InvalidSyncFolder", std::move(message)); }

// Copies both directories under one lock, so the pair comes from a single registration, and the
// lock is released before the caller reads any file.
std::pair<std::optional<fs::path>, std::optional<fs::path>> registered_dirs() {
  std::lock_guard<std::mutex> l(g_config_dir_mutex);
  return {g_config_dir, g_data_dir};
}

// Tested both ways because either nesting mixes the two: with an own folder /d/app, both /d and
// /d/app/x must be caught.
bool overlaps(const fs::path& a, const fs::path& b) { return path_inside(a, b) || path_inside(b, a); }

// Why a canonical folder cannot be the sync folder, or none. `own` are the program's own
// folders, canonical.
std::optional<std::string> sync_folder_refusal(const fs::path& canonical, const std::vector<fs::path>& own) {
  if (is_system_folder(canonical)) return "A system folder cannot be the sync folder";
  // The local vault, versions and settings must never end up inside what a sync client copies.
  for (const fs::path& folder : own)
    if (overlaps(canonical, folder)) return "The sync folder cannot hold or lie inside Velmor's own folders";
  return std::nullopt;
}

}  // namespace

// Replaces both values together: a call that names only the configuration directory also clears
// the data directory set earlier.
void set_sync_folder_config_dir(std::optional<fs::path> dir, std::optional<fs::path> data_dir) {
  std::lock_guard<std::mutex> l(g_config_dir_mutex);
  g_config_dir = std::move(dir);
  g_data_dir = std::move(data_dir);
}

std::optional<std::string> read_chosen_sync_folder(const fs::path& config_dir, const std::optional<fs::path>& data_dir) {
  std::string bytes;
  if (read_file_bytes(config_dir / kSyncFolderFileName, bytes) != 0) return std::nullopt;
  try {
    // The record's reading refuses a key given twice.
    Json value = parse_json_strict(bytes, &kSyncFolderShape).value;
    if (!value.is_object() || !value.contains("path") || !value["path"].is_string())
      return std::nullopt;
    std::string path = value["path"].get<std::string>();
    // A NUL inside the text would cut it short wherever it is passed on as a C string, so the
    // folder opened would differ from the one checked here.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;
    // Stored canonical, but links may have changed since: the text and where it leads now.
    const std::vector<fs::path> own = canonical_folders({config_dir, data_dir.value_or(fs::path())});
    // Dot segments are resolved in the text alone, without touching the disk. A trailing slash
    // leaves an empty last component, so /home/u/Notes/ is trimmed to /home/u/Notes for the
    // comparison, while the root itself stays as it is.
    fs::path stored = fs::path(path).lexically_normal();
    if (!stored.has_filename() && stored != stored.root_path()) stored = stored.parent_path();
    fs::path leads_to;
    // The text is judged first, then the place its links lead to. When canonical_target reports a
    // failure the second test is skipped and the text alone decides, so a folder that cannot be
    // resolved just now is not dropped for that.
    if (sync_folder_refusal(stored, own) ||
        (canonical_target(stored, leads_to) == 0 && sync_folder_refusal(leads_to, own)))
      return std::nullopt;
    // The text is returned as stored; the normalized form serves only the checks above.
    return path;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

SyncFolderSetting current_sync_folder_setting() {
  // A variable that is set but empty counts as unset, so the stored choice still applies.
  if (const char* value = std::getenv("VELMOR_CLOUD_CONTAINER"); value && *value)
    return {std::string(value), SyncFolderSource::Environment};
  auto [config_dir, data_dir] = registered_dirs();
  if (config_dir)
    if (auto chosen = read_chosen_sync_folder(*config_dir, data_dir)) return {std::move(*chosen), SyncFolderSource::Chosen};
  return {};
}

Result<SyncFolderSetting> choose_sync_folder(AppHandle& app, AppState& state, std::string_view path) {
  // Asked first, because a stored choice would have no effect while the variable names the folder.
  if (current_sync_folder_setting().source == SyncFolderSource::Environment)
    return refused("The sync folder is set by VELMOR_CLOUD_CONTAINER");
  // The synced vault lives in the folder: another one while sync is on would strand its notes.
  if (state.sync_in_progress->load()) return refused("Wait until the current sync switch has finished");
  if (auto sync = read_sync_state(app); sync && sync->icloud_enabled)
    return refused("Turn sync off before choosing another sync folder");

  auto form = require_chosen(state.chosen_paths, path, {PathChoice::Folder}, kRefusal);
  if (!form) return std::move(form).error();
  struct stat st;
  // stat follows links, so a link to a directory passes here; realpath below then replaces it with
  // the directory it leads to, and that is what gets stored.
  if (::stat(form->c_str(), &st) != 0) return refuse_path(kRefusal, "does not exist");
  if (!S_ISDIR(st.st_mode)) return refused("The sync folder must be a folder");
  char resolved[PATH_MAX];
  if (!::realpath(form->c_str(), resolved)) return refuse_path(kRefusal, "cannot be resolved");
  fs::path canonical = resolved;
  // Needs no configuration directory, so a system folder gets this answer even when the lookup
  // below fails.
  if (is_system_folder(canonical)) return refused("A system folder cannot be the sync folder");

  DirResult config = app.app_config_dir();
  auto* config_dir = std::get_if<fs::path>(&config);
  if (!config_dir) return io_error_text("Failed to resolve app config directory", std::get<std::string>(config));
  if (auto refusal = sync_folder_refusal(canonical, canonical_folders({state.app_data_dir, *config_dir})))
    return refused(*refusal);

  if (int err = create_dir_all(*config_dir); err != 0)
    return io_error_text("Failed to create app config directory", os_error_text(err));
  // Only the value goes through the JSON writer, which quotes and escapes it; the braces and
  // indentation around it are fixed text.
  std::string text = "{\n  \"path\": " + compact_json_text(Json(canonical.string())) + "\n}";
  if (auto written = atomic_write_bytes(*config_dir, *config_dir / kSyncFolderFileName, text); !written)
    return std::move(written).error();
  return SyncFolderSetting{canonical.string(), SyncFolderSource::Chosen};
}

OrderedJson sync_folder_setting_to_json(const SyncFolderSetting& setting) {
  OrderedJson out = OrderedJson::object();
  // Both keys are present in every answer: with no folder set, path is null and source is "none".
  out["path"] = setting.path ? OrderedJson(*setting.path) : OrderedJson(nullptr);
  const char* source = setting.source == SyncFolderSource::Environment ? "environment"
                       : setting.source == SyncFolderSource::Chosen    ? "chosen"
                                                                       : "none";
  out["source"] = source;
  return out;
}

}  // namespace velmor
