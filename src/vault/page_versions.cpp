/*
 * Keeps earlier copies of a page as files in one directory per page id, lists them, and removes
 * the surplus. Storing and pruning are best effort: their failures are not returned as errors,
 * whereas listing hands its errors to the caller. The storing step returns the directory only on
 * success, and the combined call prunes only then, so a failed store never costs an old version.
 * Age and order come from the number in the file name, with the modification time as fallback.
 */
#include "vault/page_versions.h"

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/file_system.h"
#include "json/utf8.h"
#include "shell/fs_util.h"
#include "shell/time_util.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"
#include "vault/ids.h"
#include "vault/path_rules.h"
#include "vault/timestamps.h"

namespace velmor {

namespace {

// No timestamp is asked for, so "notes.json" counts as a version too. Listing and pruning share
// this test: a file that is not listed is not pruned either.
bool is_version_file_name(std::string_view name) {
  auto ext = name_extension(name);
  return ext && *ext == "json" && is_valid_utf8(name);
}

// None for times before 1970. Nanoseconds are cut to whole milliseconds: 12 s and 345678901 ns
// give 12345.
std::optional<std::int64_t> mtime_millis(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

struct TimedVersion {
  fs::path path;
  std::optional<std::int64_t> time;
};

// Newest first; unknown times after every known one; equal times keep their listing order.
template <class T>
void sort_newest_first(std::vector<T>& items) {
  // Two unknown times must compare as equivalent, or this would not be the strict weak ordering
  // std::stable_sort requires.
  std::stable_sort(items.begin(), items.end(), [](const T& a, const T& b) {
    if (a.time && b.time) return *a.time > *b.time;
    return a.time.has_value() && !b.time.has_value();
  });
}

// A version must pass both limits to stay. Of 25 recent ones, indexes 20 to 24 are removed; of
// three, one that is 31 days old goes as well.
void prune_versions(const fs::path& dir) {
  struct stat st;
  if (file_system().stat(dir, st) != 0 || !S_ISDIR(st.st_mode)) return;
  DirListing listing = file_system().list_dir(dir);
  if (listing.open_error) {
    log_line(fmt::format("[versions] Failed to read page versions directory {}: {}", lossy_path_text(dir), os_error_text(errno_code(listing.open_error))));
    return;
  }
  std::vector<TimedVersion> versions;
  for (const std::string& entry_name : listing.names) {
    const fs::path path = dir / entry_name;
    std::string name = path.filename().native();
    if (!is_version_file_name(name)) continue;
    TimedVersion v{path, version_file_timestamp_millis(name)};
    // If the stat fails too, the time stays unknown: the file sorts last and is removed below
    // whatever its rank.
    if (!v.time) {
      struct stat fst;
      if (file_system().stat(path, fst) == 0) v.time = mtime_millis(fst);
    }
    versions.push_back(std::move(v));
  }
  // The listing cannot go on past a broken entry; what was gathered is still safe to prune.
  if (listing.read_error) log_line(fmt::format("[versions] Failed to read version entry: {}", os_error_text(errno_code(listing.read_error))));
  sort_newest_first(versions);
  const std::int64_t cutoff = static_cast<std::int64_t>(now_unix_millis()) - kPageVersionMaxAgeMillis;
  for (std::size_t i = 0; i < versions.size(); ++i) {
    const TimedVersion& v = versions[i];
    bool keep = i < kMaxPageVersions && v.time && *v.time >= cutoff;
    if (keep) continue;
    // ENOENT is no failure, since the file is already gone, for instance through another prune.
    if (int err = file_system().remove_file(v.path); err != 0 && err != ENOENT)
      log_line(fmt::format("[versions] Failed to prune version {}: {}", lossy_path_text(v.path), os_error_text(err)));
  }
}

}  // namespace

// The check comes before the id is joined to a path, so text it refuses never becomes a directory
// name.
Result<fs::path> page_versions_dir_for_page(const fs::path& app_data_dir, std::string_view page_id) {
  if (!is_accepted_uuid_text(page_id)) return app_error("InvalidId", "Invalid page id");
  return app_data_dir / "versions" / std::string(page_id);
}

// "1700000000000-ab.json" gives 1700000000000 and "+5-x" gives 5. "-5-x" gives none, because its
// first dash leaves an empty number.
std::optional<std::int64_t> version_file_timestamp_millis(std::string_view file_name) {
  std::size_t dash = file_name.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::string_view number = file_name.substr(0, dash);
  if (number.starts_with('+')) number.remove_prefix(1);
  if (number.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return std::nullopt;
    int digit = c - '0';
    // Tested before multiplying, as signed overflow is undefined. The largest value is
    // 9223372036854775807, so 922337203685477580 still accepts the digit 7 but not 8.
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<fs::path> keep_page_version_best_effort(const fs::path& app_data_dir, std::string_view page_id,
                                                      std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  auto dir = page_versions_dir_for_page(app_data_dir, page_id);
  if (!dir) return std::nullopt;
  if (int err = create_dir_all(*dir)) {
    log_line(fmt::format("[versions] Failed to create version directory {}: {}", lossy_path_text(*dir), os_error_text(err)));
    return std::nullopt;
  }
  // The leading milliseconds are what `version_file_timestamp_millis` reads back; the uuid keeps
  // two versions of the same millisecond apart.
  fs::path file = *dir / fmt::format("{}-{}.json", now_unix_millis(), new_uuid_v4());
  if (auto written = atomic_write_bytes(*dir, file, bytes); !written) {
    log_line(fmt::format("[versions] Failed to write version snapshot {}: {}", lossy_path_text(file), written.error().message));
    return std::nullopt;
  }
  return std::move(dir).value();
}

void prune_page_versions_best_effort(const fs::path& versions_dir) { prune_versions(versions_dir); }

void snapshot_page_version_best_effort(const fs::path& app_data_dir, std::string_view page_id, std::string_view bytes) {
  if (auto dir = keep_page_version_best_effort(app_data_dir, page_id, bytes)) prune_versions(*dir);
}

Result<std::vector<PageVersionSummary>> list_page_versions_from_disk(const fs::path& app_data_dir,
                                                                     std::string_view page_id) {
  auto dir = page_versions_dir_for_page(app_data_dir, page_id);
  if (!dir) return std::move(dir).error();
  struct stat st;
  if (::stat(dir->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::vector<PageVersionSummary>{};

  struct Timed {
    PageVersionSummary summary;
    std::optional<std::int64_t> time;
  };
  std::vector<Timed> found;
  DirListing listing = file_system().list_dir(*dir);
  if (listing.open_error) return io_error("Read page versions directory", errno_code(listing.open_error));
  for (const std::string& entry_name : listing.names) {
    const fs::path path = *dir / entry_name;
    std::string name = path.filename().native();
    if (!is_version_file_name(name)) continue;
    struct stat fst;
    if (int err = file_system().stat(path, fst)) return io_error("Read page version metadata", errno_code(err));
    std::optional<std::int64_t> mtime = mtime_millis(fst);
    std::optional<std::int64_t> time = version_file_timestamp_millis(name);
    if (!time) time = mtime;
    std::optional<std::string> saved_at;
    if (time) saved_at = rfc3339_from_unix_millis(*time);
    // Reached without a text when the time is unknown or would not format. The raw modification
    // time is tried next, even one before 1970, then the current time. `time` is left alone, so
    // these fallbacks do not affect the sorting.
    if (!saved_at) {
      std::int64_t raw_mtime = static_cast<std::int64_t>(fst.st_mtim.tv_sec) * 1000 + fst.st_mtim.tv_nsec / 1000000;
      saved_at = rfc3339_from_unix_millis(raw_mtime);
    }
    if (!saved_at) saved_at = now_rfc3339();
    found.push_back({PageVersionSummary{name, *saved_at, static_cast<std::uint64_t>(fst.st_size)}, time});
  }
  if (listing.read_error) return io_error("Read page version entry", errno_code(listing.read_error));
  sort_newest_first(found);
  std::vector<PageVersionSummary> out;
  out.reserve(found.size());
  for (auto& f : found) out.push_back(std::move(f.summary));
  return out;
}

OrderedJson page_version_summary_to_json(const PageVersionSummary& s) {
  return OrderedJson{{"versionId", s.version_id}, {"savedAt", s.saved_at}, {"bytes", s.bytes}};
}

}  // namespace velmor
