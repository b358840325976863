/*
 * Lists, creates and renames folders, with the files on disk as the sole record: nothing is
 * cached, so creating or renaming first lists the directory again to learn which names are taken.
 * Both then finish in one shared write step, which serializes, announces, writes and returns the
 * summary of what was stored. Errors travel back as results from whichever step failed first.
 */
#include "vault/folders.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "json/json_reader.h"
#include "shell/time_util.h"
#include "shell/write_notices.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"
#include "vault/ids.h"
#include "vault/json_dir_scan.h"
#include "vault/page_summary.h"
#include "vault/unicode_text.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

AppError empty_name_error() { return app_error("InvalidName", "Folder name can't be empty"); }

Result<FolderSummary> write_folder(const fs::path& root, const fs::path& path, const FolderFile& folder,
                                   WriteNotices& notices) {
  // Serializing comes before the announcement, so a record that cannot be written as JSON leaves
  // no notice behind.
  auto bytes = serialize_folder_file(folder, "Serialize folder");
  if (!bytes) return std::move(bytes).error();
  // Announced ahead of the write, so the notice already stands when the file changes on disk.
  announce_write(notices, path, std::chrono::steady_clock::now());
  if (Status written = atomic_write_bytes(folders_dir(root), path, *bytes); !written) {
    // No new folder file was put in place, so the notice is taken back rather than left to match
    // some later change.
    withdraw_write(notices, path);
    return std::move(written).error();
  }
  return folder_summary_of(folder);
}

}  // namespace

Result<std::vector<FolderSummary>> list_folder_summaries(const fs::path& dir) {
  struct Listed {
    FolderSummary summary;
    std::string sort_key;
  };
  std::vector<Listed> listed;
  Status scanned = scan_json_files(dir, kFolderDirTexts, JsonDirNames::any_json,
                                   [&](const fs::path& path, std::string_view, const std::string& bytes) -> Status {
                                     try {
                                       // The throwing reader is used here so that one bad record
                                       // is logged and skipped while the scan goes on; returning
                                       // an error status would report a failure of the scan
                                       // instead.
                                       FolderFile folder = read_folder_file(bytes);
                                       // Computed once per folder, not in each comparison of the
                                       // sort. Unlike folder_name_key, it does not collapse
                                       // whitespace.
                                       std::string key = unicode_lowercase(folder.name);
                                       listed.push_back({folder_summary_of(folder), std::move(key)});
                                     } catch (const JsonReadError& e) {
                                       log_invalid_json_skip("folder", path, e.what());
                                     }
                                     return ok_status();
                                   });
  if (!scanned) return std::move(scanned).error();
  // Folders with equal sort keys keep the order in which the scan delivered them.
  std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) { return a.sort_key < b.sort_key; });
  std::vector<FolderSummary> out;
  out.reserve(listed.size());
  for (Listed& l : listed) out.push_back(std::move(l.summary));
  return out;
}

Result<FolderNameKeys> folder_name_keys(const fs::path& root) {
  auto listed = list_folder_summaries(folders_dir(root));
  if (!listed) return std::move(listed).error();
  FolderNameKeys keys;
  // Files may hold names that share a key; the set then keeps a single entry for them.
  for (const FolderSummary& folder : *listed) keys.insert(folder_name_key(folder.name));
  return keys;
}

Result<FolderSummary> create_folder(const fs::path& root, std::string_view name, WriteNotices& notices) {
  // The name is checked before the directory is read, so an empty one fails without any disk
  // access. A name of nothing but whitespace counts as empty, since it collapses to nothing.
  if (collapse_whitespace(name).empty()) return empty_name_error();
  auto keys = folder_name_keys(root);
  if (!keys) return std::move(keys).error();

  FolderFile folder;
  folder.schema_version = 1;
  folder.id = new_uuid_v4();
  folder.name = unique_folder_name(name, *keys);
  folder.created_at = now_rfc3339();
  // Copied rather than read from the clock again, so a new folder has two identical timestamps.
  folder.updated_at = folder.created_at;

  auto path = folder_path(root, folder.id);
  if (!path) return std::move(path).error();
  return write_folder(root, *path, folder, notices);
}

Result<FolderSummary> rename_folder(const fs::path& root, std::string_view id, std::string_view name,
                                    WriteNotices& notices) {
  // The id becomes part of a path, so its form is checked before any path is built from it.
  if (!is_accepted_uuid_text(id)) return app_error("InvalidId", "Invalid folder id");
  auto path = folder_path(root, id);
  if (!path) return std::move(path).error();

  std::string bytes;
  if (int err = read_file_bytes(*path, bytes)) {
    // A missing file gets its own error code; other read failures keep the system's error.
    if (err == ENOENT) return app_error("NotFound", "Folder not found");
    return io_error("Failed to read folder", errno_code(err));
  }
  auto folder = parse_folder_file(bytes, "Parse folder");
  if (!folder) return std::move(folder).error();

  // Checked only once the folder is known to exist and to read.
  if (collapse_whitespace(name).empty()) return empty_name_error();

  auto keys = folder_name_keys(root);
  if (!keys) return std::move(keys).error();
  // The folder's own name does not block it (nor another folder's name of the same key).
  keys->erase(folder_name_key(folder->name));

  // Because the old key was erased, renaming "Notes" to "notes" gives "notes" and not "notes (1)".
  // A name whose key belongs to a different folder still gets a number.
  folder->name = unique_folder_name(name, *keys);
  // The id, schema version and creation time stay as they were read from the file.
  folder->updated_at = now_rfc3339();
  return write_folder(root, *path, *folder, notices);
}

}  // namespace velmor
