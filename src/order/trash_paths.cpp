/*
 * Turns ids into file paths inside the trash directories and finds the tombstones of a folder. The
 * functions that return a Result check the id text first, so refused text never becomes part of a
 * path. The choice of a preferred tombstone works on a list already made and looks at names and
 * modification times, not at contents.
 */
#include "order/trash_paths.h"

#include <algorithm>
#include <cerrno>

#include "shell/file_system.h"
#include "json/json_reader.h"
#include "json/utf8.h"
#include "order/file_sweep.h"
#include "vault/file_io.h"
#include "vault/folder_file.h"
#include "vault/ids.h"
#include "vault/json_dir_scan.h"
#include "vault/page_summary.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

std::string id_file_name(std::string_view id) {
  std::string name(id);
  name += ".json";
  return name;
}

// Names that are not valid UTF-8 sort as the empty text.
std::string sort_name(const fs::path& path) {
  std::string name = path.filename().native();
  return is_valid_utf8(name) ? name : std::string();
}

}  // namespace

Result<fs::path> trash_page_path(const fs::path& root, std::string_view id) {
  if (!is_accepted_uuid_text(id)) return app_error("InvalidId", "Invalid page id");
  return trash_dir(root) / id_file_name(id);
}

Result<fs::path> trash_folder_path(const fs::path& root, std::string_view id) {
  if (!is_accepted_uuid_text(id)) return app_error("InvalidId", "Invalid folder id");
  return trash_folders_dir(root) / id_file_name(id);
}

Result<std::vector<fs::path>> list_trashed_folder_tombstone_paths(const fs::path& root, std::string_view folder_id) {
  if (!is_accepted_uuid_text(folder_id)) return app_error("InvalidId", "Invalid folder id");
  const std::string canonical = id_file_name(folder_id);
  const fs::path dir = trash_folders_dir(root);

  std::vector<fs::path> kept;
  DirListing listing = file_system().list_dir(dir);
  if (listing.open_error) return io_error("Failed to read trash folders directory", errno_code(listing.open_error));
  std::string bytes;
  for (const std::string& entry_name : listing.names) {
    const fs::path path = dir / entry_name;
    const std::string name = path.filename().native();
    if (!is_valid_utf8(name) || !has_json_extension(path)) continue;
    // Matching by name alone means a damaged canonical tombstone still counts, so trashing the
    // folder again does not overwrite it.
    if (name == canonical) {
      kept.push_back(path);
      continue;
    }
    if (int err = read_file_bytes(path, bytes)) {
      // A file that vanished since the listing is no tombstone any more. Errors not skipped here
      // fail the whole call, as a missed tombstone could make a folder look never trashed.
      if (err == ENOENT || skipped_as_damaged(kFolderDirTexts, path, err)) continue;
      return io_error("Failed to read trashed folder", errno_code(err));
    }
    try {
      if (read_folder_file(bytes).id == folder_id) kept.push_back(path);
    } catch (const JsonReadError& e) {
      // One malformed file is logged and passed over, so it does not block work on other folders.
      log_invalid_json_skip("folder", path, e.what());
    }
  }
  // A listing that broke off midway is an error, not a shorter result.
  if (listing.read_error) return io_error("Failed to read trash folder entry", errno_code(listing.read_error));
  std::stable_sort(kept.begin(), kept.end(),
                   [](const fs::path& a, const fs::path& b) { return sort_name(a) < sort_name(b); });
  return kept;
}

std::optional<fs::path> preferred_trashed_folder_tombstone_path(const std::vector<fs::path>& paths,
                                                                std::string_view folder_id) {
  if (paths.empty()) return std::nullopt;
  const std::string canonical = id_file_name(folder_id);
  for (const fs::path& path : paths)
    if (path.filename().native() == canonical) return path;
  std::optional<fs::path> best;
  std::optional<std::int64_t> best_time;
  for (const fs::path& path : paths) {
    // With names in sorted order and times none, 5, 5, none, the choice goes from the first to the
    // second, then on the tie to the third, and the last cannot displace it.
    std::optional<std::int64_t> time = file_modified_millis(path);
    // Unreadable times rank below every readable one; among equals the later name wins.
    bool better = !best || (time && (!best_time || *time >= *best_time)) || (!time && !best_time);
    if (better) {
      best = path;
      best_time = time;
    }
  }
  return best;
}

}  // namespace velmor
