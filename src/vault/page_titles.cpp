/*
 * Collects the titles in use in one folder by parsing every page in full; a failed scan returns
 * its error and no partial set.
 */
#include "vault/page_titles.h"

#include "json/json_reader.h"
#include "vault/json_dir_scan.h"
#include "vault/page_file.h"
#include "vault/page_summary.h"
#include "vault/vault_paths.h"

namespace velmor {

Result<TitleSet> titles_in_folder(const fs::path& root, const std::optional<std::string>& folder_id) {
  TitleSet titles;
  Status scanned = scan_json_files(pages_dir(root), kPageDirTexts, JsonDirNames::any_json,
                                   [&](const fs::path& path, std::string_view, const std::string& bytes) -> Status {
                                     try {
                                       PageFile page = read_page_file(bytes);
                                       // Two empty optionals are equal and an empty one never
                                       // equals a set one, so without a folder id just the
                                       // top-level pages match.
                                       if (page.folder_id == folder_id) titles.insert(std::move(page.title));
                                     } catch (const JsonReadError& e) {
                                       log_invalid_json_skip("page", path, e.what());
                                     }
                                     return ok_status();
                                   });
  if (!scanned) return std::move(scanned).error();
  return titles;
}

}  // namespace velmor
