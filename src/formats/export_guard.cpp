/*
 * Decides before an export starts whether its destination may be written. The caller gathers the
 * program's own folders with own_folders and hands them to the check that fits the request. That
 * check matches the requested place against the user's recorded choices, resolves links, and
 * compares the resulting real path with those folders. A request the export code will reject by
 * itself, such as one with a bad bundle name, gets a success status here so that the export's own
 * error is the one reported. Success therefore means "not refused by the guard", and the export
 * function still has to run its own validation.
 */
#include "formats/export_guard.h"

#include <optional>

#include "formats/export_paths.h"
#include "json/utf8.h"
#include "shell/fs_util.h"
#include "shell/user_paths.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

constexpr PathRefusal kExportFile{"InvalidPath", "Export file path"};
constexpr PathRefusal kExportFolder{"InvalidPath", "Export folder"};
constexpr std::string_view kOwnFiles = "lies inside the program's own files";

// `real` must already be resolved: the folders in `own` are canonical, so a path still spelled
// through a link would be compared under the wrong name.
bool inside_own(const std::vector<fs::path>& own, const fs::path& real) {
  for (const fs::path& folder : own)
    if (path_inside(real, folder)) return true;
  return false;
}

// Where a file to be written really lies: its folder resolved, its own name kept (an existing
// link of that name is replaced by the write, never followed).
bool real_file_target(const fs::path& file, fs::path& out) {
  fs::path folder;
  if (canonical_target(file.parent_path(), folder) != 0) return false;
  // If /home/u/out links to /data/out, then /home/u/out/a.md becomes /data/out/a.md, even when
  // a.md is itself a link.
  out = folder / file.filename();
  return true;
}

// The export root as it really lies, once the chosen folder is known to be the user's; none
// when the export itself will refuse the request before writing anything.
Result<std::optional<fs::path>> real_export_root(const AppState& state, const std::vector<fs::path>& own,
                                                 const std::string& target_dir,
                                                 const std::optional<std::string>& bundle_dir_name,
                                                 std::initializer_list<PathChoice> choices) {
  // The result has two layers: an error is a refusal by the guard, while an empty optional tells
  // the caller that there is no root to check and the export may go on to fail by itself.
  auto chosen = require_chosen(state.chosen_paths, target_dir, choices, kExportFolder);
  if (!chosen) return std::move(chosen).error();
  fs::path target;
  if (canonical_target(*chosen, target) != 0) return std::optional<fs::path>();
  // This covers the chosen folder alone. A bundle folder below it can still be one of the
  // program's own, for instance when the user picks the vault's parent, so the callers test the
  // final destinations too.
  if (inside_own(own, target)) return refuse_path(kExportFolder, kOwnFiles);
  auto name = check_bundle_dir_name(bundle_dir_name);
  if (!name) return std::optional<fs::path>();
  if (!*name) return std::optional<fs::path>(target);
  fs::path root;
  // A bundle name may already exist as a link out of the target. That case yields no root because
  // resolve_export_root refuses it with its own error.
  if (canonical_target(target / **name, root) != 0 || !path_inside(root, target)) return std::optional<fs::path>();
  return std::optional<fs::path>(root);
}

AppError refuse_relative(std::string_view why, const std::string& relative_path) {
  return app_error("InvalidPath", "Export path " + std::string(why), Json{{"relativePath", lossy_utf8(relative_path)}});
}

}  // namespace

std::vector<fs::path> own_folders(AppState& state, AppHandle& app, const fs::path& vault_root) {
  fs::path config_dir, synced_vault;
  DirResult config = app.app_config_dir();
  if (auto* dir = std::get_if<fs::path>(&config)) config_dir = *dir;
  {
    // The inner block limits how long the status lock is held: it is released before the folders
    // are resolved. A poisoned lock or an absent path leaves synced_vault empty.
    auto status = state.icloud_status.lock();
    if (!status.poisoned() && status->icloud_path) synced_vault = *status->icloud_path;
  }
  // The image store is listed beside the vault root it is derived from, so it is resolved
  // separately and stays covered when it is a link to another place.
  return canonical_folders({vault_root, assets_dir(vault_root), state.app_data_dir, config_dir, synced_vault});
}

Status check_export_file(const AppState& state, const std::vector<fs::path>& own, const ExportSingleFileRequest& request) {
  // Trimmed in the same way as in export_single_file, so that the check and the write look at the
  // same path.
  const std::string_view trimmed = trim_unicode_whitespace(request.file_path);
  if (trimmed.empty()) return ok_status();  // the export's own error
  auto chosen = require_chosen(state.chosen_paths, trimmed, {PathChoice::SaveFile}, kExportFile);
  if (!chosen) return std::move(chosen).error();
  fs::path real;
  if (real_file_target(*chosen, real) && inside_own(own, real)) return refuse_path(kExportFile, kOwnFiles);
  return ok_status();
}

Status check_bundle_export(const AppState& state, const std::vector<fs::path>& own,
                           const ExportMarkdownBundleRequest& request) {
  auto root = real_export_root(state, own, request.target_dir, request.bundle_dir_name, {PathChoice::Folder});
  if (!root) return std::move(root).error();
  if (!*root) return ok_status();
  // The list is walked before the export writes its first file, so a refusal on the tenth file
  // leaves the first nine unwritten.
  for (const ExportMarkdownFile& file : request.files) {
    auto destination = safe_join_export_relative(**root, file.relative_path);
    if (!destination) break;  // the export stops there with its own error
    fs::path real;
    if (!real_file_target(*destination, real)) continue;
    // safe_join_export_relative looks at text and cannot see links. With root /out and /out/img
    // linking to /srv, "img/a.md" joins to /out/img/a.md but really lies at /srv/a.md, and is
    // refused here.
    if (!path_inside(real, **root)) return refuse_relative("leads outside the chosen folder", file.relative_path);
    if (inside_own(own, real)) return refuse_relative(kOwnFiles, file.relative_path);
  }
  return ok_status();
}

Status check_assets_export(const AppState& state, const std::vector<fs::path>& own,
                           const ExportMarkdownAssetsRequest& request) {
  // A one-page export puts its images beside the file chosen in the save dialog.
  auto name = check_bundle_dir_name(request.bundle_dir_name);
  // True for a valid request without a bundle name. A name that fails its check gives false, and
  // so the narrower list of accepted choices.
  const bool beside_target = name && !*name;
  auto root = real_export_root(state, own, request.target_dir, request.bundle_dir_name,
                               beside_target ? std::initializer_list<PathChoice>{PathChoice::Folder, PathChoice::SaveFolder}
                                             : std::initializer_list<PathChoice>{PathChoice::Folder});
  if (!root) return std::move(root).error();
  if (!*root) return ok_status();
  fs::path assets;
  // One check of this folder serves the whole request, because export_markdown_assets puts its
  // images directly into it and accepts no id containing a slash.
  if (canonical_target(**root / "assets", assets) != 0) return ok_status();
  if (!path_inside(assets, **root))
    return app_error("InvalidPath", "Export assets folder leads outside the chosen folder");
  if (inside_own(own, assets)) return app_error("InvalidPath", "Export assets folder " + std::string(kOwnFiles));
  return ok_status();
}

}  // namespace velmor
