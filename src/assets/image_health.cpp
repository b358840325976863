#include "assets/image_health.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "assets/asset_dirs.h"
#include "assets/image_refs.h"
#include "json/json_reader.h"
#include "json/utf8.h"
#include "shell/fs_util.h"
#include "vault/file_io.h"
#include "vault/json_dir_scan.h"
#include "vault/page_summary.h"
#include "vault/path_rules.h"
#include "vault/unicode_text.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

constexpr JsonDirTexts kHealthTexts{"Read pages directory for image health", "Read page entry for image health",
                                    "Read page for image health"};

// One page file's share, worked out on the scan's threads.
struct PageOutcome {
  PageImageRefs page;
  std::vector<std::pair<std::size_t, std::string_view>> problems;  // reference index, reason
};

// Whether each shown image's metadata reads, asked once per asset id over the scan's threads:
// an import of the same image again fails on metadata that does not.
class MetaReadings {
 public:
  explicit MetaReadings(const fs::path& root) : dir_(assets_meta_dir(root)) {}

  bool damaged(const std::string& asset_id) {
    {
      std::lock_guard hold(mutex_);
      if (auto known = known_.find(asset_id); known != known_.end()) return known->second;
    }
    const bool found = reads_damaged(dir_ / (asset_id + ".json"));
    std::lock_guard hold(mutex_);
    return known_.emplace(asset_id, found).first->second;
  }

 private:
  // A missing record is no damage: the image shows without it.
  static bool reads_damaged(const fs::path& path) {
    std::string bytes;
    if (int err = read_file_bytes(path, bytes)) return err != ENOENT;
    try {
      return !parse_json_value_strict(bytes).is_object();
    } catch (const std::exception&) {  // not JSON, or nested too deep
      return true;
    }
  }

  fs::path dir_;
  std::mutex mutex_;
  std::unordered_map<std::string, bool> known_;
};

// A page file that could not be read: reported on its own, with its name for an id and, as no
// title could be read, for a title, so the person can tell which file it is.
ImageHealthIssue unreadable_page_issue(const fs::path& path) {
  auto name = final_name(path.native());
  std::string id = name ? std::string(name_stem(*name)) : std::string();
  return ImageHealthIssue{utf8_with_replacement(id), name ? utf8_with_replacement(*name) : std::string(), std::nullopt,
                          lossy_path_text(path), "", "", "UnreadablePage"};
}

}  // namespace

Status scan_image_health_in_dir(const fs::path& dir, const fs::path& root, std::vector<ImageHealthIssue>& issues) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(dir, ec)) && (!ec || ec == std::errc::no_such_file_or_directory))
    return ok_status();
  MetaReadings metas(root);
  return scan_json_files_parallel<PageOutcome>(
      dir, kHealthTexts, JsonDirNames::any_json,
      [&root, &metas](const fs::path&, std::string_view, JsonBytes bytes) {
        PageOutcome out{read_page_image_refs(bytes), {}};
        for (std::size_t i = 0; i < out.page.refs.size(); ++i) {
          const ImageRef& ref = out.page.refs[i];
          if (auto reason = image_ref_problem(root, ref)) out.problems.emplace_back(i, *reason);
          else if (metas.damaged(ref.asset_id)) out.problems.emplace_back(i, "InvalidImageMeta");
        }
        return out;
      },
      [&issues](const fs::path& path, std::string_view, PageOutcome& outcome) -> Status {
        PageImageRefs& page = outcome.page;
        if (!page.parsed) {
          log_invalid_json_skip("page", path, page.parse_error);
          return ok_status();
        }
        std::unordered_set<std::string> seen;
        const std::string page_path = lossy_path_text(path);
        for (const auto& [index, reason] : outcome.problems) {
          const ImageRef& ref = page.refs[index];
          if (!seen.insert(page.id + "|" + ref.asset_id + "|" + ref.ext).second) continue;
          issues.push_back(ImageHealthIssue{page.id, page.title, page.folder_id, page_path, ref.asset_id, ref.ext,
                                            std::string(reason)});
        }
        return ok_status();
      },
      // A page that cannot be read (a link that leads round in a loop, a pipe) is one finding
      // among the others, not the end of the scan.
      [&issues](const fs::path& path, std::string_view, int) -> Status {
        issues.push_back(unreadable_page_issue(path));
        return ok_status();
      });
}

Result<std::vector<ImageHealthIssue>> scan_image_health(const fs::path& root, bool include_trash) {
  std::vector<ImageHealthIssue> issues;
  if (Status scanned = scan_image_health_in_dir(pages_dir(root), root, issues); !scanned) return std::move(scanned).error();
  if (include_trash)
    if (Status scanned = scan_image_health_in_dir(trash_dir(root), root, issues); !scanned) return std::move(scanned).error();
  std::vector<std::string> lowered;
  lowered.reserve(issues.size());
  for (const ImageHealthIssue& issue : issues) lowered.push_back(unicode_lowercase(issue.page_title));
  std::vector<std::size_t> order(issues.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (int c = lowered[a].compare(lowered[b])) return c < 0;
    if (int c = issues[a].page_id.compare(issues[b].page_id)) return c < 0;
    return issues[a].asset_id < issues[b].asset_id;
  });
  std::vector<ImageHealthIssue> sorted;
  sorted.reserve(issues.size());
  for (std::size_t i : order) sorted.push_back(std::move(issues[i]));
  return sorted;
}

OrderedJson image_health_issue_to_json(const ImageHealthIssue& issue) {
  OrderedJson out = OrderedJson::object();
  out["pageId"] = issue.page_id;
  out["pageTitle"] = issue.page_title;
  out["folderId"] = issue.folder_id ? OrderedJson(*issue.folder_id) : OrderedJson(nullptr);
  out["pagePath"] = issue.page_path;
  out["assetId"] = issue.asset_id;
  out["ext"] = issue.ext;
  out["reason"] = issue.reason;
  return out;
}

}  // namespace velmor
