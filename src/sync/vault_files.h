#pragma once
// The vault files a sync switch copies, the atomic file copy, and file-time and note-name helpers.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

// (path relative to the vault root, absolute path)
using VaultFileList = std::vector<std::pair<fs::path, fs::path>>;

// Regular files at any depth below root/relative (links neither listed nor followed), except
// writers' temporary files (names holding ".tmp-"); a missing directory lists nothing. The error
// is the errno of the failing listing.
std::variant<VaultFileList, std::error_code> collect_files_recursive(const fs::path& root, const fs::path& relative);

// Notes, folders, trash, trashed folders, image blobs, then the two order files. With
// `legacy_pages_as_notes`, a vault whose notes sit in the older `pages` folder lists them under
// `velmor_pages`, so a copy of the list puts them where the synced vault reads them. With
// `whole_image_store`, the images' metadata and derived previews follow the blobs: a switch
// carries the image store whole, or imported images lose their records in the other vault.
std::variant<VaultFileList, std::error_code> collect_vault_files(const fs::path& root, bool legacy_pages_as_notes = false,
                                                                 bool whole_image_store = false);

// Files of the list whose relative path begins with `velmor_pages`.
std::uint32_t vault_note_count(const VaultFileList& files);

// Clones where the file system allows (FICLONE), else copy_file_range, keeping permission bits
// and modification time. A free destination name gets an unnamed file (O_TMPFILE) linked into
// place once whole; a taken one is replaced through a named temporary file and a rename.
// `copied`, when given, receives the source's metadata as it was copied. A replacement's folder
// is flushed after its rename, or, when `flush_later` is given, added to it for the caller to
// flush once for many copies.
Status copy_file_atomic(const fs::path& source, const fs::path& destination, struct ::stat* copied = nullptr,
                        std::set<fs::path>* flush_later = nullptr);

// Flushes the file system that holds `dir` (every file a switch copied there) to the device.
Status flush_file_system_of(const fs::path& dir);

// "{stem}-conflict-{ms}.json" beside `note`, or "{stem}-conflict-{ms}-{k}.json" for the first
// k = 1, 2, … when that is taken: the name under which the losing copy of a note is kept.
fs::path free_conflict_copy_path(const fs::path& note, std::uint64_t ms);

// Removes <root>/.app/versions: versions belong in the data directory, never in a synced vault.
void cleanup_icloud_local_data(const fs::path& root);

// true when a's modification time is strictly later; the message names the unreadable path.
std::variant<bool, std::string> file_is_newer(const fs::path& a, const fs::path& b);
std::optional<std::int64_t> path_mtime_millis(const fs::path& path);
std::chrono::system_clock::time_point path_modified_or_epoch(const fs::path& path);
bool is_standard_note_filename(std::string_view name);

}  // namespace velmor
