#include "assets/asset_gc.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <unordered_set>

#include "assets/asset_dirs.h"
#include "assets/asset_meta.h"
#include "assets/image_refs.h"
#include "json/utf8.h"
#include "shell/app_error.h"
#include "shell/fs_util.h"
#include "vault/file_io.h"
#include "vault/json_dir_scan.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

constexpr std::string_view kPrefix = "[gc_assets]";

struct ListedFiles {
  std::vector<fs::path> json;
  std::optional<fs::path> placeholder;
  bool missing = false;  // the directory does not exist
};

// The ".json" files of one directory, and whether a sync client's stand-in for a page lies
// there. A directory that does not exist has none.
Status list_page_like_files(const fs::path& dir, std::string_view open_failed, std::string_view entry_failed,
                            ListedFiles& out) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec == std::errc::no_such_file_or_directory) {
    out.missing = true;
    return ok_status();
  }
  if (ec) return io_error(open_failed, ec);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return io_error(entry_failed, ec);
    const fs::path& path = it->path();
    if (has_json_extension(path)) out.json.push_back(path);
    else if (!out.placeholder && is_sync_placeholder_name(path.filename().native())) out.placeholder = path;
  }
  if (ec) return io_error(entry_failed, ec);
  return ok_status();
}

// Every version file (A/versions/<page>/<name>.json); a tree that cannot be listed leaves the
// set incomplete rather than failing the run.
std::optional<std::string> list_version_files(const fs::path& app_data_dir, std::vector<fs::path>& out) {
  const fs::path dir = app_data_dir / "versions";
  std::error_code ec;
  fs::directory_iterator pages(dir, ec);
  if (ec == std::errc::no_such_file_or_directory) return std::nullopt;
  if (ec) return fmt::format("Could not read {}: {}", lossy_path_text(dir), os_error_text(ec));
  for (; pages != fs::directory_iterator(); pages.increment(ec)) {
    if (ec) return fmt::format("Could not read {}: {}", lossy_path_text(dir), os_error_text(ec));
    if (!pages->is_directory(ec)) continue;
    fs::directory_iterator files(pages->path(), ec);
    if (ec) return fmt::format("Could not read {}: {}", lossy_path_text(pages->path()), os_error_text(ec));
    for (; files != fs::directory_iterator(); files.increment(ec)) {
      if (ec) return fmt::format("Could not read {}: {}", lossy_path_text(pages->path()), os_error_text(ec));
      if (has_json_extension(files->path())) out.push_back(files->path());
    }
  }
  return std::nullopt;
}

struct FileRefs {
  std::vector<std::string> keys;
  std::optional<std::string> failure;
};

FileRefs read_file_refs(const fs::path& path) {
  FileRefs out;
  std::string bytes;
  if (int err = read_file_bytes(path, bytes)) {
    // A page that vanished meanwhile was moved (to the trash, say) or is being replaced.
    out.failure = fmt::format("Could not read {}: {}", lossy_path_text(path), os_error_text(errno_code(err)));
    return out;
  }
  PageImageRefs page = read_page_image_refs(bytes);
  if (!page.parsed) {
    out.failure = fmt::format("Could not read {}: {}", lossy_path_text(path), page.parse_error);
    return out;
  }
  for (const ImageRef& ref : page.refs)
    if (!ref.asset_id.empty()) out.keys.push_back(ascii_lower(ref.asset_id));
  return out;
}

std::string stem_of(const fs::path& name) {
  std::string text = name.filename().native();
  auto dot = text.rfind('.');
  if (dot == 0) return text;  // ".x" has the whole name as its stem
  return dot == std::string::npos ? text : text.substr(0, dot);
}

std::optional<std::int64_t> modified_seconds(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

bool young(const fs::path& path, const GcOptions& options, std::int64_t now) {
  auto modified = modified_seconds(path);
  if (!modified) return true;  // unknown age: kept
  return now - *modified < static_cast<std::int64_t>(options.grace_days) * 86'400;
}

}  // namespace

Result<ReferencedAssets> collect_vault_asset_references(const fs::path& root, const fs::path& app_data_dir) {
  ReferencedAssets out;
  ListedFiles pages, trash;
  if (Status s = list_page_like_files(pages_dir(root), "Read pages dir for GC", "Read page entry", pages); !s)
    return std::move(s).error();
  if (Status s = list_page_like_files(trash_dir(root), "Read trash dir for GC", "Read trash entry", trash); !s)
    return std::move(s).error();
  // A vault without its pages folder (a drive not mounted, a sync not yet arrived) names nothing
  // that can be trusted.
  if (pages.missing) out.incomplete = "The pages folder is missing: " + lossy_path_text(pages_dir(root));
  else if (pages.placeholder) out.incomplete = "A page is still arriving through sync: " + lossy_path_text(*pages.placeholder);
  else if (trash.placeholder) out.incomplete = "A page is still arriving through sync: " + lossy_path_text(*trash.placeholder);

  std::vector<fs::path> files = std::move(pages.json);
  files.insert(files.end(), trash.json.begin(), trash.json.end());
  if (auto failed = list_version_files(app_data_dir, files); failed && !out.incomplete) out.incomplete = failed;

  std::vector<FileRefs> read(files.size());
  parallel_for_each_index(files.size(), json_scan_threads(files.size()),
                          [&](std::size_t i) { read[i] = read_file_refs(files[i]); });
  std::unordered_set<std::string> keys;
  for (FileRefs& file : read) {
    if (file.failure && !out.incomplete) out.incomplete = std::move(file.failure);
    for (std::string& key : file.keys) keys.insert(std::move(key));
  }
  out.keys.assign(keys.begin(), keys.end());
  return out;
}

void refresh_file_mtime_best_effort(const fs::path& path, std::string_view log_prefix) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    log_line(fmt::format("{} Failed to open {} to refresh mtime: {}", log_prefix, lossy_path_text(path), os_error_text(errno)));
    return;
  }
  const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  if (::futimens(fd, times) != 0)
    log_line(fmt::format("{} Failed to refresh mtime for {}: {}", log_prefix, lossy_path_text(path), os_error_text(errno)));
  ::close(fd);
}

Result<GcReport> gc_assets(const fs::path& root, const fs::path& app_data_dir, const GcOptions& options) {
  GcReport report;
  report.dry_run = options.dry_run;
  auto referenced = collect_vault_asset_references(root, app_data_dir);
  if (!referenced) return std::move(referenced).error();
  const std::unordered_set<std::string> keys(referenced->keys.begin(), referenced->keys.end());
  if (options.sync_may_bring_pages)
    report.stopped_by = "Sync is on: pages from another device may not have arrived yet";
  else if (referenced->incomplete)
    report.stopped_by = std::move(referenced->incomplete);
  const bool moving = !options.dry_run && !report.stopped_by;
  const std::int64_t now = options.now_unix_seconds ? options.now_unix_seconds : static_cast<std::int64_t>(std::time(nullptr));

  const fs::path blobs = assets_blobs_dir(root);
  const fs::path orphans = assets_orphans_dir(root);
  const fs::path meta = assets_meta_dir(root);
  std::error_code ec;
  if (fs::is_directory(blobs, ec)) {
    fs::directory_iterator it(blobs, ec);
    if (ec) return io_error("Read assets blobs dir", ec);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) return io_error("Read blob entry", ec);
      const fs::path& blob = it->path();
      const std::string name = blob.filename().native();
      if (name.find(".tmp-") != std::string::npos) continue;  // an import in progress
      std::string stem = stem_of(blob);
      if (stem.empty() || !is_valid_utf8(stem) || keys.contains(asset_id_key(stem))) continue;
      if (young(blob, options, now)) continue;
      report.orphaned.push_back(stem);
      if (!moving) continue;
      std::error_code made;
      fs::create_directories(orphans, made);
      if (::rename(blob.c_str(), (orphans / name).c_str()) != 0) continue;
      refresh_file_mtime_best_effort(orphans / name, kPrefix);
      report.removed.push_back(stem);
      const fs::path meta_file = meta / (stem + ".json");
      if (::access(meta_file.c_str(), F_OK) == 0 && ::rename(meta_file.c_str(), (orphans / (stem + ".json")).c_str()) == 0)
        refresh_file_mtime_best_effort(orphans / (stem + ".json"), kPrefix);
    }
    if (ec) return io_error("Read blob entry", ec);
  }

  const fs::path previews = assets_derived_editor_dir(root);
  if (moving && fs::is_directory(previews, ec)) {
    fs::directory_iterator it(previews, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const fs::path& file = it->path();
      if (file.filename().native().find(".tmp-") != std::string::npos) continue;
      std::string stem = stem_of(file);
      if (stem.empty() || !is_valid_utf8(stem) || keys.contains(asset_id_key(stem))) continue;
      if (young(file, options, now)) continue;
      ::unlink(file.c_str());
    }
  }
  return report;
}

OrderedJson gc_report_to_json(const GcReport& report) {
  OrderedJson out = OrderedJson::object();
  out["orphaned"] = report.orphaned;
  out["removed"] = report.removed;
  out["dryRun"] = report.dry_run;
  out["stoppedBy"] = report.stopped_by ? OrderedJson(*report.stopped_by) : OrderedJson(nullptr);
  return out;
}

}  // namespace velmor
