#include "assets/missing_image_cleanup.h"

#include <algorithm>
#include <cerrno>

#include "assets/image_refs.h"
#include "json/fast_page_reader.h"
#include "vault/json_dir_scan.h"
#include "vault/page_file.h"
#include "vault/page_store.h"
#include "vault/page_summary.h"
#include "vault/page_tag_memo.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

constexpr JsonDirTexts kCleanupTexts{"Read pages directory for cleanup", "Read page entry for cleanup",
                                     "Read page for cleanup"};

// Whether the figure stays.
bool figure_can_show(const Json& figure, const fs::path& root, const MissingImageRules& rules) {
  auto attrs = figure.find("attrs");
  if (attrs == figure.end() || !attrs->is_object()) return false;
  auto text = [&](const char* key) -> std::optional<std::string_view> {
    auto found = attrs->find(key);
    if (found == attrs->end() || !found->is_string()) return std::nullopt;
    return std::string_view(found->get_ref<const std::string&>());
  };
  auto problem = image_ref_problem(root, image_ref_from_attrs(text("assetId"), text("ext")));
  if (!problem) return true;
  if (*problem == "MissingBlob" && !rules.remove_absent_blobs) {
    if (rules.kept_absent) ++*rules.kept_absent;
    return true;
  }
  return false;
}

// No page without the figure's type name in its bytes holds a figure; an escaped name
// (a "\u" anywhere) is left to the full reading.
bool may_hold_figures(std::string_view bytes) {
  return bytes.find("imageFigure") != std::string_view::npos || bytes.find("\\u") != std::string_view::npos;
}

// The page read, its figures removed and saved; "Conflict" when it changed since it was read.
Result<std::uint32_t> clean_page(AppState& state, const fs::path& root, const fs::path& path, const std::string& bytes,
                                 const MissingImageRules& rules, std::string& page_id) {
  PageFile page;
  try {
    page = read_page_file(bytes);
  } catch (const std::exception& error) {
    log_invalid_json_skip("page", path, error.what());
    return 0u;
  }
  // A save writes the file named after the page's id; any other file holding that id (a sync
  // client's conflict copy, say) would be written over the page itself.
  if (path.filename() != fs::path(page.id + ".json")) return 0u;
  std::uint32_t removed = remove_missing_image_nodes(page.content, root, rules);
  if (removed == 0) return 0u;
  // Saved only over the bytes read: an edit saved meanwhile is never overwritten.
  auto written = write_page_to_disk(state, root, page, page_tag_for_bytes(std::string_view(bytes)));
  if (!written) return std::move(written).error();
  page_id = page.id;
  return removed;
}

}  // namespace

std::uint32_t remove_missing_image_nodes(Json& value, const fs::path& root, const MissingImageRules& rules) {
  Json* at = &value;
  while (at->is_object()) {
    auto content = at->find("content");
    if (content == at->end()) return 0;
    at = &*content;
  }
  if (!at->is_array()) return 0;
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < at->size();) {
    Json& element = (*at)[i];
    if (is_figure(element) && !figure_can_show(element, root, rules)) {
      at->erase(i);
      ++count;
      continue;
    }
    count += remove_missing_image_nodes(element, root, rules);
    ++i;
  }
  return count;
}

bool sync_may_bring_images(AppState& state) {
  auto status = state.icloud_status.lock();
  return status.poisoned() || status->enabled || status->using_local_fallback;
}

Result<ImageCleanupReport> cleanup_missing_images(AppState& state, const fs::path& root, bool remove_pending) {
  ImageCleanupReport report;
  MissingImageRules rules;
  rules.remove_absent_blobs = remove_pending || !sync_may_bring_images(state);
  rules.kept_absent = &report.images_pending;
  auto entries = list_json_dir_entries(pages_dir(root), kCleanupTexts, JsonDirNames::any_json);
  if (!entries) return std::move(entries).error();
  std::string bytes;
  for (const JsonDirEntry& entry : *entries) {
    for (int attempt = 0;; ++attempt) {
      if (int err = read_file_bytes(entry.path, bytes)) {
        if (err == ENOENT || skipped_as_damaged(kCleanupTexts, entry.path, err)) break;
        return io_error(kCleanupTexts.read_failed, errno_code(err));
      }
      if (!may_hold_figures(bytes)) {
        // Still read through, so a damaged page is logged as the full reading would.
        if (!fast_read_page_file(bytes)) {
          try {
            (void)read_page_file(bytes);
          } catch (const std::exception& error) {
            log_invalid_json_skip("page", entry.path, error.what());
          }
        }
        break;
      }
      std::string page_id;
      std::uint32_t pending_before = report.images_pending;
      auto removed = clean_page(state, root, entry.path, bytes, rules, page_id);
      if (!removed) {
        // Saved by someone else between the read and the write: read it again.
        if (removed.error().code == "Conflict" && attempt < 3) {
          report.images_pending = pending_before;
          continue;
        }
        return std::move(removed).error();
      }
      if (*removed > 0) {
        report.page_ids.push_back(std::move(page_id));
        ++report.pages_updated;
        report.images_removed += *removed;
      }
      break;
    }
  }
  std::sort(report.page_ids.begin(), report.page_ids.end());
  return report;
}

OrderedJson image_cleanup_report_to_json(const ImageCleanupReport& report) {
  OrderedJson out = OrderedJson::object();
  out["pagesUpdated"] = report.pages_updated;
  out["imagesRemoved"] = report.images_removed;
  out["pageIds"] = report.page_ids;
  out["imagesPending"] = report.images_pending;
  return out;
}

}  // namespace velmor
