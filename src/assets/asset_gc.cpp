#include "assets/asset_gc.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "assets/asset_dirs.h"
#include "assets/asset_meta.h"
#include "assets/asset_store_lock.h"
#include "assets/image_refs.h"
#include "assets/missing_image_cleanup.h"
#include "json/utf8.h"
#include "order/trash_lock.h"
#include "shell/app_error.h"
#include "shell/fs_util.h"
#include "shell/vault_switch_gate.h"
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

std::string could_not_read(const fs::path& path, const std::error_code& ec) {
  return fmt::format("Could not read {}: {}", lossy_path_text(path), os_error_text(ec));
}

// Every version file (A/versions/<page>/<name>.json); a tree that cannot be listed, or an entry
// whose type cannot be told, leaves the set incomplete rather than failing the run.
std::optional<std::string> list_version_files(const fs::path& app_data_dir, std::vector<fs::path>& out) {
  const fs::path dir = app_data_dir / "versions";
  std::error_code ec;
  fs::directory_iterator pages(dir, ec);
  if (ec == std::errc::no_such_file_or_directory) return std::nullopt;
  if (ec) return could_not_read(dir, ec);
  for (; pages != fs::directory_iterator(); pages.increment(ec)) {
    if (ec) return could_not_read(dir, ec);
    const bool is_dir = pages->is_directory(ec);
    if (ec) return could_not_read(pages->path(), ec);
    if (!is_dir) continue;
    fs::directory_iterator files(pages->path(), ec);
    if (ec) return could_not_read(pages->path(), ec);
    for (; files != fs::directory_iterator(); files.increment(ec)) {
      if (ec) return could_not_read(pages->path(), ec);
      if (has_json_extension(files->path())) out.push_back(files->path());
    }
  }
  if (ec) return could_not_read(dir, ec);
  return std::nullopt;
}

// What one page, trashed page or version file names, and the state of the file it was read
// from (taken before the read: a file changed meanwhile reads as changed next time).
struct FileRefs {
  struct stat st {};
  std::vector<std::string> keys;
  std::optional<std::string> failure;
};

bool same_file_state(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

FileRefs read_file_refs(const fs::path& path) {
  FileRefs out;
  if (::stat(path.c_str(), &out.st) != 0) {
    // A page that vanished meanwhile was moved (to the trash, say) or is being replaced.
    out.failure = could_not_read(path, errno_code(errno));
    return out;
  }
  std::string bytes;
  if (int err = read_file_bytes(path, bytes)) {
    out.failure = could_not_read(path, errno_code(err));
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

// What the pages, the trash and the versions name, file by file.
struct NamedView {
  std::unordered_map<std::string, FileRefs> files;  // by path
  std::unordered_set<std::string> keys;
  std::optional<std::string> incomplete;
};

// Reads every file that names images. With `earlier`, a file whose state matches its entry
// there is not read again and adds nothing (its names are in `earlier` already), and the files
// are not kept.
Result<NamedView> read_named_view(const fs::path& root, const fs::path& app_data_dir, const NamedView* earlier) {
  NamedView out;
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
  parallel_for_each_index(files.size(), json_scan_threads(files.size()), [&](std::size_t i) {
    if (earlier) {
      auto known = earlier->files.find(files[i].native());
      struct stat st;
      if (known != earlier->files.end() && !known->second.failure && ::stat(files[i].c_str(), &st) == 0 &&
          same_file_state(st, known->second.st))
        return;
    }
    read[i] = read_file_refs(files[i]);
  });
  for (std::size_t i = 0; i < files.size(); ++i) {
    FileRefs& file = read[i];
    if (file.failure && !out.incomplete) out.incomplete = file.failure;
    for (const std::string& key : file.keys) out.keys.insert(key);
    if (!earlier) out.files.emplace(files[i].native(), std::move(file));
  }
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

// An image stored, or stored again, this recently stays whatever the grace: the page an editor
// put it in may not be saved yet.
constexpr std::int64_t kHeldByEditorSeconds = 86'400;

bool young(const fs::path& path, std::int64_t grace_seconds, std::int64_t now) {
  auto modified = modified_seconds(path);
  if (!modified) return true;  // unknown age: kept
  return now - *modified < grace_seconds;
}

// The blobs that the view leaves unnamed and that are old enough, in listing order.
Result<std::vector<fs::path>> unnamed_blobs(const fs::path& blobs, const std::unordered_set<std::string>& keys,
                                            std::int64_t grace_seconds, std::int64_t now) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(blobs, ec)) return out;
  fs::directory_iterator it(blobs, ec);
  if (ec) return io_error("Read assets blobs dir", ec);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return io_error("Read blob entry", ec);
    const fs::path& blob = it->path();
    if (blob.filename().native().find(".tmp-") != std::string::npos) continue;  // an import in progress
    std::string stem = stem_of(blob);
    if (stem.empty() || !is_valid_utf8(stem) || keys.contains(asset_id_key(stem))) continue;
    if (young(blob, grace_seconds, now)) continue;
    out.push_back(blob);
  }
  if (ec) return io_error("Read blob entry", ec);
  return out;
}

bool rename_refreshed(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return false;
  refresh_file_mtime_best_effort(to, kPrefix);
  return true;
}

// Moves the blob with its record. The record goes first: a kill between the two leaves a blob
// without its record, which the next run (or an import of the same bytes) takes care of; the
// other way round the record would stay behind for good.
bool quarantine(const fs::path& blob, const fs::path& meta_file, const fs::path& orphans) {
  const fs::path meta_to = orphans / meta_file.filename();
  const bool meta_moved = ::access(meta_file.c_str(), F_OK) == 0 && rename_refreshed(meta_file, meta_to);
  if (rename_refreshed(blob, orphans / blob.filename())) return true;
  if (meta_moved && ::rename(meta_to.c_str(), meta_file.c_str()) != 0)
    log_line(fmt::format("{} Failed to put back {}: {}", kPrefix, lossy_path_text(meta_file), os_error_text(errno)));
  return false;
}

// Records left in the store by a run killed between moving a blob and moving its record (as
// runs did before the record went first): unnamed, with no blob in the store and the blob's
// file in the quarantine. With `count_only`, counted.
std::size_t quarantine_records_left_behind(const fs::path& root, const std::unordered_set<std::string>& keys,
                                           bool count_only = false) {
  const fs::path meta = assets_meta_dir(root), blobs = assets_blobs_dir(root), orphans = assets_orphans_dir(root);
  // Usually none: only the quarantine is listed then, not the whole store.
  std::vector<std::string> left;
  std::error_code ec;
  fs::directory_iterator it(orphans, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->path().extension() == ".json") continue;
    std::string stem = stem_of(it->path());
    if (stem.empty() || !is_valid_utf8(stem) || keys.contains(asset_id_key(stem))) continue;
    if (::access((meta / (stem + ".json")).c_str(), F_OK) == 0) left.push_back(std::move(stem));
  }
  if (left.empty()) return 0;
  std::unordered_set<std::string> stored;
  for (fs::directory_iterator blob(blobs, ec); !ec && blob != fs::directory_iterator(); blob.increment(ec))
    stored.insert(stem_of(blob->path()));
  if (ec && ec != std::errc::no_such_file_or_directory) return 0;  // the store unknown: left alone
  std::size_t count = 0;
  for (const std::string& stem : left) {
    if (stored.contains(stem)) continue;
    ++count;
    if (!count_only) (void)rename_refreshed(meta / (stem + ".json"), orphans / (stem + ".json"));
  }
  return count;
}

// Deletes the previews of unnamed images, or with `count_only` counts them.
std::size_t delete_unnamed_previews(const fs::path& root, const std::unordered_set<std::string>& keys,
                                    std::int64_t grace_seconds, std::int64_t now, bool count_only = false) {
  const fs::path previews = assets_derived_editor_dir(root);
  std::size_t count = 0;
  std::error_code ec;
  if (!fs::is_directory(previews, ec)) return count;
  fs::directory_iterator it(previews, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& file = it->path();
    if (file.filename().native().find(".tmp-") != std::string::npos) continue;
    std::string stem = stem_of(file);
    if (stem.empty() || !is_valid_utf8(stem) || keys.contains(asset_id_key(stem))) continue;
    if (young(file, grace_seconds, now)) continue;
    ++count;
    if (!count_only) ::unlink(file.c_str());
  }
  return count;
}

std::vector<std::string> stems(const std::vector<fs::path>& blobs) {
  std::vector<std::string> out;
  for (const fs::path& blob : blobs) out.push_back(stem_of(blob));
  return out;
}

}  // namespace

Result<ReferencedAssets> collect_vault_asset_references(const fs::path& root, const fs::path& app_data_dir) {
  auto view = read_named_view(root, app_data_dir, nullptr);
  if (!view) return std::move(view).error();
  return ReferencedAssets{std::vector<std::string>(view->keys.begin(), view->keys.end()), std::move(view->incomplete)};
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

// The run reads every file that names images without holding anything writers wait for; then,
// holding what page writes, trash moves and restores, and imports hold, it reads again only
// the files that changed and moves what is still unnamed. A switch of the vault and a run
// exclude each other for their whole length.
Result<GcReport> gc_assets(AppState& state, const GcOptions& options) {
  GcReport report;
  report.dry_run = options.dry_run;
  std::unique_lock whole_switch(vault_switch_gate().whole_switch, std::try_to_lock);
  if (!whole_switch.owns_lock() || state.sync_in_progress->load()) {
    report.stopped_by = "A sync switch is in progress";
    return report;
  }
  // Read now, not when the command arrived: a switch may have ended meanwhile.
  auto root_read = get_vault_root(state);
  if (!root_read) return std::move(root_read).error();
  const fs::path root = std::move(root_read).value();
  if (sync_may_bring_images(state)) report.stopped_by = "Sync is on: pages from another device may not have arrived yet";

  const std::int64_t now = options.now_unix_seconds ? options.now_unix_seconds : static_cast<std::int64_t>(std::time(nullptr));
  const std::int64_t grace = std::max<std::int64_t>(static_cast<std::int64_t>(options.grace_days) * 86'400, kHeldByEditorSeconds);
  auto first = read_named_view(root, state.app_data_dir, nullptr);
  if (!first) return std::move(first).error();
  if (!report.stopped_by) report.stopped_by = first->incomplete;
  auto candidates = unnamed_blobs(assets_blobs_dir(root), first->keys, grace, now);
  if (!candidates) return std::move(candidates).error();
  if (options.dry_run || report.stopped_by) {
    report.orphaned = stems(*candidates);
    return report;
  }
  // Nothing to move: writers need not wait for a second look.
  if (candidates->empty() && delete_unnamed_previews(root, first->keys, grace, now, /*count_only=*/true) == 0 &&
      quarantine_records_left_behind(root, first->keys, /*count_only=*/true) == 0)
    return report;

  auto trash = state.trash_lock.lock();
  if (trash.poisoned()) return trash_state_unavailable();
  std::lock_guard page_writes(state.page_write_lock);
  std::lock_guard store(asset_store_lock());
  auto second = read_named_view(root, state.app_data_dir, &*first);
  if (!second) return std::move(second).error();
  // What any file named at either look stays named; the second adds the files changed since.
  std::unordered_set<std::string> keys = std::move(first->keys);
  keys.insert(second->keys.begin(), second->keys.end());
  std::vector<fs::path> still;
  for (const fs::path& blob : *candidates)
    if (!keys.contains(asset_id_key(stem_of(blob))) && !young(blob, grace, now)) still.push_back(blob);
  report.orphaned = stems(still);
  if (second->incomplete) {
    report.stopped_by = std::move(second->incomplete);
    return report;
  }

  const fs::path orphans = assets_orphans_dir(root);
  const fs::path meta = assets_meta_dir(root);
  for (const fs::path& blob : still) {
    std::error_code made;
    fs::create_directories(orphans, made);
    const std::string stem = stem_of(blob);
    if (quarantine(blob, meta / (stem + ".json"), orphans)) report.removed.push_back(stem);
  }
  quarantine_records_left_behind(root, keys);
  delete_unnamed_previews(root, keys, grace, now);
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
