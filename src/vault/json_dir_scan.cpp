/*
 * Finds the JSON files of a directory and supports reading them on several threads. Names are
 * filtered by extension alone or also by an accepted id as stem, without opening the files. A
 * listing comes back either as a whole or as a stream that publishes names in batches to the scan
 * helpers. Each reading thread reuses its own buffer, which is trimmed separately when it has
 * grown large. Failures to open a directory and failures while reading it carry different action
 * texts.
 */
#include "vault/json_dir_scan.h"
#include "shell/file_system.h"
#include "shell/scan_helpers.h"
#include "shell/usable_cores.h"
#include "json/utf8.h"
#include "vault/page_summary.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>

namespace velmor {

bool has_json_extension(const fs::path& path) {
  auto name = final_name(path.native());
  if (!name) return false;
  auto ext = name_extension(*name);
  return ext && *ext == "json";
}

bool skipped_as_damaged(const JsonDirTexts& texts, const fs::path& path, int err) {
  // These two errors concern a single odd entry, something other than a regular file or a symbolic
  // link loop, so it is logged and passed over. For other errors the answer is false and the
  // caller has to deal with them.
  if (err != kNotRegularFile && err != ELOOP) return false;
  log_invalid_json_skip(texts.kind, path, os_error_text(err));
  return true;
}

Result<std::vector<JsonDirEntry>> list_json_dir_entries(const fs::path& dir, const JsonDirTexts& texts, JsonDirNames names) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return io_error(texts.open_failed, ec);
  std::vector<JsonDirEntry> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return io_error(texts.entry_failed, ec);
    const fs::path& path = it->path();
    if (names == JsonDirNames::id_files) {
      auto id = uuid_json_file_id_from_path(path);
      if (!id) continue;
      entries.push_back({path, std::move(*id)});
    } else if (has_json_extension(path)) {
      // The id stays empty in this mode, even when the stem happens to be a valid one.
      entries.push_back({path, {}});
    }
  }
  // A failed increment turns the iterator into the end iterator, which stops the loop, so the
  // error has to be picked up here.
  if (ec) return io_error(texts.entry_failed, ec);
  return entries;
}

std::size_t json_scan_threads(std::size_t files) {
  if (files < 32) return 1;
  static const std::size_t cores = std::max(2u, usable_cores());
  // One thread per 16 files, at least 2 and at most the core count: 32 files give 2 threads, and
  // 100 files give 6 on a machine with eight usable cores.
  return std::min(cores, std::max<std::size_t>(2, files / 16));
}

void parallel_for_each_index(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& task) {
  run_on_scan_helpers(count, threads, task);
}

namespace {

// A bare name from the listing is its own final name.
bool is_json_name(std::string_view name) {
  auto ext = name_extension(name);
  return ext && *ext == "json";
}

// Applies the same rules as uuid_json_file_id_from_path, but to a bare name, so no path object is
// built for each entry.
std::optional<std::string> uuid_json_file_id_of_name(std::string_view name) {
  if (!is_json_name(name)) return std::nullopt;
  std::string_view stem = name_stem(name);
  if (!is_valid_utf8(stem) || !is_accepted_uuid_text(stem)) return std::nullopt;
  return std::string(stem);
}

// 1 MiB, the largest buffer a thread keeps after trimming.
constexpr std::size_t kKeptScanBuffer = 1 << 20;

// One buffer per thread, so parallel reads need no lock and the memory is reused from file to
// file.
thread_local std::string t_scan_buffer;

}  // namespace

namespace {

// A listed name as the pass takes it, or nothing for a name of another kind.
std::optional<JsonDirName> json_dir_name_of(std::string_view name, JsonDirNames names) {
  if (name == "." || name == "..") return std::nullopt;
  if (names == JsonDirNames::id_files) {
    auto id = uuid_json_file_id_of_name(name);
    if (!id) return std::nullopt;
    return JsonDirName{std::string(name), std::move(*id)};
  }
  if (!is_json_name(name)) return std::nullopt;
  return JsonDirName{std::string(name), {}};
}

// Names are handed to the scan's threads in runs of this many.
constexpr std::size_t kPublishEvery = 64;
// Fewer files than this are read by the calling thread alone.
constexpr std::size_t kHelpersFrom = 32;

}  // namespace

namespace {

// Hands each name of the listing a pass takes to `take`; answers readdir's error, 0 at the end.
template <class Take>
int each_listed_name(DIR* d, JsonDirNames names, const Take& take) {
  for (;;) {
    // readdir returns null both at the end and on an error, and errno alone tells them apart. It
    // is cleared before each call because `take` may have changed it.
    errno = 0;
    const dirent* entry = ::readdir(d);
    if (!entry) return errno;
    if (auto name = json_dir_name_of(entry->d_name, names)) take(std::move(*name));
  }
}

}  // namespace

Status stream_json_dir_names(const fs::path& dir, const JsonDirTexts& texts, JsonDirNames names,
                             const std::function<void(JsonDirName&&)>& add,
                             const std::function<void(std::size_t)>& task) {
  // The system's listing as the directory iterator reads it, with the same errors.
  DIR* d = ::opendir(dir.c_str());
  if (!d) return io_error(texts.open_failed, errno_code(errno));
  // Closes the listing on each way out, including an exception from a callback.
  const std::unique_ptr<DIR, int (*)(DIR*)> closing(d, ::closedir);
  int read_error = 0;
  run_streamed_on_scan_helpers(
      json_scan_threads(std::numeric_limits<std::size_t>::max()), kHelpersFrom,
      [&](const ScanPublish& publish) {
        std::size_t taken = 0;
        read_error = each_listed_name(d, names, [&](JsonDirName&& name) {
          add(std::move(name));
          // Publishing follows `add`, so the published count never runs ahead of the names handed
          // over. With 130 names it publishes 64 and 128, and the returned total covers the last
          // two.
          if (++taken % kPublishEvery == 0) publish(taken);
        });
        return taken;
      },
      task);
  // Reported after the run, so names taken before the error have already gone to `add`; the caller
  // must not treat them as a complete listing.
  if (read_error) return io_error(texts.entry_failed, errno_code(read_error));
  return ok_status();
}

Result<std::vector<JsonDirName>> list_json_dir_names(const fs::path& dir, const JsonDirTexts& texts, JsonDirNames names) {
  // The system's listing as the directory iterator reads it, with the same errors.
  DIR* d = ::opendir(dir.c_str());
  if (!d) return io_error(texts.open_failed, errno_code(errno));
  std::vector<JsonDirName> entries;
  const int read_error = each_listed_name(d, names, [&](JsonDirName&& name) { entries.push_back(std::move(name)); });
  ::closedir(d);
  // Unlike the streamed form, a read error here discards the names gathered so far.
  if (read_error) return io_error(texts.entry_failed, errno_code(read_error));
  return entries;
}

int read_into_scan_buffer(const fs::path& path, JsonBytes& bytes) {
  std::size_t length = 0;
  const int err = file_system().read_file_into(path, t_scan_buffer, kJsonParsePadding, length);
  // The buffer can be longer than the file, so the file's length and the spare bytes behind it are
  // passed separately. `bytes` is set even when the read failed, so the returned errno must be
  // checked first. The next read on this thread overwrites the buffer.
  bytes = JsonBytes(std::string_view(t_scan_buffer.data(), length), t_scan_buffer.size() - length);
  return err;
}

void trim_scan_buffer() {
  // Swapping with an empty string gives the memory back, whereas clear() would keep the capacity.
  // Views into the buffer must no longer be in use at this point.
  if (t_scan_buffer.size() > kKeptScanBuffer) std::string().swap(t_scan_buffer);
}

Result<std::vector<std::string>> list_id_file_ids(const fs::path& dir, const JsonDirTexts& texts) {
  DirListing listing = file_system().list_dir(dir);
  if (listing.open_error) return io_error(texts.open_failed, errno_code(listing.open_error));
  std::vector<std::string> ids;
  for (const std::string& entry_name : listing.names) {
    const fs::path entry_path = dir / entry_name;
    if (auto id = uuid_json_file_id_from_path(entry_path)) ids.push_back(std::move(*id));
  }
  // Checked after the loop, but a listing that broke off still fails as a whole and its ids are
  // dropped.
  if (listing.read_error) return io_error(texts.entry_failed, errno_code(listing.read_error));
  return ids;
}

}  // namespace velmor
