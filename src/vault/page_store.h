#pragma once
// Reading a page with its content tag, and `write_page_to_disk`, the one routine through which
// the program saves a page: tag check, unchanged test, version of the previous file, flushed
// temporary file, write notice, rename. The version is written and flushed on the blocking pool
// while the page's temporary file is; the page is renamed into place only once the version is
// there, so a crash never loses both, and old versions are pruned beside that rename.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "shell/app_state.h"
#include "shell/result.h"
#include "vault/page_file.h"

namespace velmor {

namespace fs = std::filesystem;

// The file's bytes: "NotFound" "Note not found" when it is missing, else "IoError" "Failed to
// read page".
Result<std::string> read_page_bytes(const fs::path& path);

// read_page: the page as stored (its own id) and the tag of the bytes read.
Result<ReadPageResponse> read_page_from_disk(const fs::path& root, std::string_view id);

// Whether saving `page` over `stored` would change nothing that counts: title, content (1 and
// 1.0 differ), effective width and folder.
bool page_unchanged(const PageFile& stored, const PageFile& page);

// Saves the page. With `content_given_up`, `page.content` may be gone afterwards. `page_write_lock` is held from reading the previous file to the rename, so
// no other page rewrite can slip between this save's tag check and its rename. When it writes,
// `page.updated_at` is set to now; when the save is skipped the page is untouched.
Result<WritePageResponse> write_page_to_disk(const fs::path& root, const fs::path& app_data_dir, PageFile& page,
                                             const std::optional<std::string>& expected_etag,
                                             WriteNotices& notices,
                                             std::mutex& page_write_lock, bool content_given_up = false);

// The same with the data directory, write notices and page-write lock of the application state.
Result<WritePageResponse> write_page_to_disk(AppState& state, const fs::path& root, PageFile& page,
                                             const std::optional<std::string>& expected_etag);
// The same for a page the caller gives up: a large content tree is freed on the blocking pool
// while the save waits for its flushes. Only the page's other fields are left to read.
Result<WritePageResponse> write_page_to_disk(AppState& state, const fs::path& root, PageFile&& page,
                                             const std::optional<std::string>& expected_etag);

// Test seam: replaces the rename of the temporary page file (nullptr restores the system's).
using RenameFunction = int (*)(const char* from, const char* to);
void set_page_rename_for_testing(RenameFunction rename);

}  // namespace velmor
