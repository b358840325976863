/*
 * Derives the paths of the vault's tree from its root and creates the directories. Most locations
 * are plain joins, but the pages directory is chosen by looking at the disk, so page paths depend
 * on what exists at the time of the call. Page and folder files are named only after their id has
 * been accepted.
 */
#include "vault/vault_paths.h"

#include <array>
#include <sys/stat.h>
#include <system_error>

#include "shell/file_system.h"
#include "shell/fs_util.h"
#include "vault/ids.h"

namespace velmor {

namespace {

// A symbolic link counts when its target exists, and a dangling one does not. Any other stat
// failure, such as a denied permission, also reads as absent.
bool exists_following_links(const fs::path& path) {
  struct stat st;
  return file_system().stat(path, st) == 0;
}

// Callers must check the id first: joining an absolute path would replace the directory, and one
// with ".." could lead out of it.
fs::path id_file(const fs::path& dir, std::string_view id) {
  std::string name(id);
  name += ".json";
  return dir / name;
}

}  // namespace

// A vault that has only the legacy directory goes on using it. Once the current one exists it
// wins, even when empty, so creating it beside the legacy one would hide the pages there.
fs::path pages_dir(const fs::path& root) {
  fs::path current = root / kPagesDirName;
  if (exists_following_links(current)) return current;
  fs::path legacy = root / kLegacyPagesDirName;
  if (exists_following_links(legacy)) return legacy;
  return current;
}

Result<fs::path> page_path(const fs::path& root, std::string_view id) {
  if (!is_accepted_uuid_text(id)) return app_error("InvalidId", "Invalid page id");
  return id_file(pages_dir(root), id);
}

fs::path app_dir(const fs::path& root) { return root / ".app"; }
fs::path folders_dir(const fs::path& root) { return app_dir(root) / "folders"; }
fs::path trash_dir(const fs::path& root) { return app_dir(root) / "trash"; }
fs::path trash_folders_dir(const fs::path& root) { return app_dir(root) / "trash_folders"; }
fs::path assets_dir(const fs::path& root) { return app_dir(root) / "assets"; }

Result<fs::path> folder_path(const fs::path& root, std::string_view id) {
  if (!is_accepted_uuid_text(id)) return app_error("InvalidId", "Invalid folder id");
  return id_file(folders_dir(root), id);
}

Status ensure_vault_layout(const fs::path& root) {
  const fs::path assets = assets_dir(root);
  // Every path is computed before the first is created, the pages directory once.
  const std::array<std::pair<fs::path, std::string_view>, 10> steps{{
      {app_dir(root), "Failed to create app directory"},
      {pages_dir(root), "Failed to create pages directory"},
      {trash_dir(root), "Failed to create trash directory"},
      {folders_dir(root), "Failed to create folders directory"},
      {trash_folders_dir(root), "Failed to create trashed folders directory"},
      {assets, "Failed to create assets directory"},
      {assets / "blobs", "Failed to create assets blobs directory"},
      {assets / "meta", "Failed to create assets meta directory"},
      {assets / "orphans", "Failed to create assets orphans directory"},
      {assets / "derived" / "editor", "Failed to create derived editor assets directory"},
  }};
  for (const auto& [dir, action] : steps) {
    // The first failure ends the loop; directories created by earlier steps are left in place.
    if (int err = create_dir_all(dir); err != 0) return io_error(action, std::error_code(err, std::system_category()));
  }
  return ok_status();
}

Result<fs::path> default_vault_root(AppHandle& app) {
  DirResult dir = app.app_data_dir();
  // The text alternative carries the host's error message and is handled first, so that the
  // std::get below is reached with a path.
  if (auto* text = std::get_if<std::string>(&dir)) return app_error("InvalidVault", "Failed to resolve app data dir: " + *text);
  return std::get<fs::path>(dir) / "vault";
}

fs::path app_data_dir(const AppState& state) { return state.app_data_dir; }

}  // namespace velmor
