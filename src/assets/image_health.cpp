#include "assets/image_health.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

#include "assets/asset_dirs.h"
#include "assets/asset_meta.h"
#include "assets/image_check.h"
#include "assets/image_refs.h"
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
  // A missing record is no damage: the image shows without it. A record is judged by the
  // reader the import uses, so one an import would refuse is reported.
  static bool reads_damaged(const fs::path& path) {
    std::string bytes;
    if (int err = read_file_bytes(path, bytes)) return err != ENOENT;
    return !parse_asset_meta(bytes, "Parse asset meta");
  }

  fs::path dir_;
  std::mutex mutex_;
  std::unordered_map<std::string, bool> known_;
};

// A stored blob's identity and times: a blob found good is not decoded again while they hold.
// Its name is its content's hash, so only something outside the program (a partial sync, a
// damaged disk) changes its bytes, and that changes these too.
struct BlobStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const BlobStamp&) const = default;
};

std::optional<BlobStamp> blob_stamp(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return BlobStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
                   st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec};
}

// The blobs this process has found to decode whole, over every scan: the first scan decodes
// every shown image, later ones only those new or changed since.
struct KnownGoodBlobs {
  std::mutex mutex;
  std::unordered_map<std::string, BlobStamp> stamps;  // by the blob's path
};

KnownGoodBlobs& known_good_blobs() {
  static KnownGoodBlobs* known = new KnownGoodBlobs();  // scan threads may outlive statics
  return *known;
}

// Whether each shown image's blob decodes whole, asked once per blob over the scan's threads
// (a second page naming the same blob waits for the first one's answer).
class BlobDecodes {
 public:
  explicit BlobDecodes(const fs::path& root) : dir_(assets_blobs_dir(root)) {}

  bool undecodable(const ImageRef& ref) {
    const std::string name = ref.asset_id + "." + ref.ext;
    std::promise<bool> mine;
    std::shared_future<bool> answer;
    bool asker = false;
    {
      std::lock_guard hold(mutex_);
      auto [at, fresh] = asked_.try_emplace(name);
      if (fresh) at->second = mine.get_future().share();
      answer = at->second;
      asker = fresh;
    }
    if (asker) mine.set_value(decodes_badly(dir_ / name));
    return answer.get();
  }

 private:
  // A blob that cannot be read cannot be shown either; one that vanished since its existence
  // was checked is for the next scan to find missing.
  static bool decodes_badly(const fs::path& path) {
    const std::string key = path.native();
    auto stamp = blob_stamp(path);
    if (!stamp) return false;
    KnownGoodBlobs& known = known_good_blobs();
    {
      std::lock_guard hold(known.mutex);
      if (auto at = known.stamps.find(key); at != known.stamps.end() && at->second == *stamp) return false;
    }
    std::string bytes;
    if (int err = read_file_bytes(path, bytes)) return err != ENOENT;
    const bool whole = check_whole_image(bytes).header.has_value();
    std::lock_guard hold(known.mutex);
    if (whole) known.stamps[key] = *stamp;
    else known.stamps.erase(key);
    return !whole;
  }

  fs::path dir_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_future<bool>> asked_;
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
  BlobDecodes decodes(root);
  return scan_json_files_parallel<PageOutcome>(
      dir, kHealthTexts, JsonDirNames::any_json,
      [&root, &metas, &decodes](const fs::path&, std::string_view, JsonBytes bytes) {
        PageOutcome out{read_page_image_refs(bytes), {}};
        for (std::size_t i = 0; i < out.page.refs.size(); ++i) {
          const ImageRef& ref = out.page.refs[i];
          if (auto reason = image_ref_problem(root, ref)) out.problems.emplace_back(i, *reason);
          else if (decodes.undecodable(ref)) out.problems.emplace_back(i, "UndecodableImage");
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
