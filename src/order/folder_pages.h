#pragma once
// The readable pages of one folder among a directory's page files.
#include <filesystem>
#include <string>
#include <string_view>

#include "json/json_reader.h"
#include "vault/json_dir_scan.h"
#include "vault/page_file.h"
#include "vault/page_summary.h"

namespace velmor {

// Calls `on_page(path, page)` for each page file of `dir` whose folder is `folder_id`, in
// directory order; a file that does not parse is passed over with its log line. A failure
// `on_page` answers ends the pass.
template <class OnPage>
Status scan_folder_pages(const fs::path& dir, const JsonDirTexts& texts, std::string_view folder_id, OnPage&& on_page) {
  return scan_json_files(dir, texts, JsonDirNames::any_json,
                         [&](const fs::path& path, std::string_view, const std::string& bytes) -> Status {
                           PageFile page;
                           try {
                             page = read_page_file(bytes);
                           } catch (const JsonReadError& e) {
                             log_invalid_json_skip("page", path, e.what());
                             return ok_status();
                           }
                           if (!page.folder_id || *page.folder_id != folder_id) return ok_status();
                           return on_page(path, page);
                         });
}

}  // namespace velmor
