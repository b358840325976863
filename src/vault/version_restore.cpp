/*
 * Brings a stored version back by reading its file from the page's version folder and handing the
 * parsed page to the ordinary page save, together with the caller's expected etag. Both ids are
 * checked before a path is built from them. The snapshot goes the other way: a page is serialised
 * and passed to the version writer under its own id.
 */
#include "vault/version_restore.h"

#include <cerrno>

#include "json/utf8.h"
#include "vault/file_io.h"
#include "vault/ids.h"
#include "vault/page_store.h"
#include "vault/page_versions.h"
#include "vault/path_rules.h"

namespace velmor {

Result<std::string> validate_version_id(std::string_view version_id) {
  std::string_view trimmed = trim_unicode_whitespace(version_id);
  if (trimmed.empty()) return app_error("InvalidPath", "Version id is required");
  // A NUL would cut the name short at the C library and name another file.
  if (trimmed.find('\0') != std::string_view::npos) return app_error("InvalidPath", "Invalid version id");
  auto components = path_components(trimmed);
  // `a/b.json` splits into two components and stops here, so the name joined to the version folder
  // cannot lead into another one.
  if (components.size() != 1 || components[0].kind != PathComponentKind::Normal)
    return app_error("InvalidPath", "Invalid version id");
  auto ext = name_extension(components[0].text);
  if (!ext || *ext != "json") return app_error("InvalidPath", "Invalid version id");
  return std::string(components[0].text);
}

Result<WritePageResponse> restore_page_version(AppState& state, std::string_view id, std::string_view version_id,
                                               const std::optional<std::string>& expected_etag) {
  if (!is_accepted_uuid_text(id)) return app_error("InvalidId", "Invalid page id");
  auto name = validate_version_id(version_id);
  if (!name) return std::move(name).error();
  auto root = get_vault_root(state);
  if (!root) return std::move(root).error();

  auto dir = page_versions_dir_for_page(state.app_data_dir, id);
  if (!dir) return std::move(dir).error();
  std::string bytes;
  // The read gives 0 or an errno value; a missing file is told apart so that the caller gets
  // "NotFound" instead of an I/O error.
  if (int err = read_file_bytes(*dir / *name, bytes)) {
    if (err == ENOENT) return app_error("NotFound", "Version not found");
    return io_error("Read page version", errno_code(err));
  }
  auto page = parse_page_file(bytes, "Parse page version");
  if (!page) return std::move(page).error();
  // The requested id replaces the one in the file, so the save concerns the page the caller named.
  page->id = std::string(id);
  return write_page_to_disk(state, *root, *page, expected_etag);
}

Status snapshot_page_version(AppState& state, const PageFile& page) {
  if (!is_accepted_uuid_text(page.id)) return app_error("InvalidId", "Invalid page id");
  auto bytes = serialize_page_file(page, "Serialize page snapshot");
  if (!bytes) return std::move(bytes).error();
  snapshot_page_version_best_effort(state.app_data_dir, page.id, *bytes);
  return ok_status();
}

}  // namespace velmor
