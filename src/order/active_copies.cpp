/*
 * Copies a file's bytes into the page's versions, then removes the file; the read must come first,
 * since nothing is left to keep afterwards.
 */
#include "order/active_copies.h"

#include <cerrno>
#include <fmt/format.h>

#include "order/file_ops.h"
#include "shell/app_error.h"
#include "shell/fs_util.h"
#include "vault/file_io.h"
#include "vault/page_versions.h"

namespace velmor {

int remove_active_copy_keeping_version(const fs::path& path, std::string_view page_id, const fs::path& app_data_dir) {
  std::string bytes;
  if (int err = read_file_bytes(path, bytes)) {
    if (err == ENOENT) return ENOENT;
    // Removal still goes ahead, so an unreadable file leaves no new version.
    log_line(fmt::format("[versions] Failed to keep {} before removing it: {}", lossy_path_text(path), os_error_text(err)));
  } else {
    snapshot_page_version_best_effort(app_data_dir, page_id, bytes);
  }
  return vault_file_ops().remove_file(path);
}

}  // namespace velmor
