#pragma once
// One pass over the JSON files of a vault directory, in directory order, with the error texts
// of the caller's kind of file. Files that vanish between the listing and the read are passed
// over without a word; every other failure ends the pass.
#include <cerrno>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_bytes.h"
#include "shell/result.h"
#include "shell/task_runtime.h"
#include "vault/file_io.h"
#include "vault/ids.h"
#include "vault/path_rules.h"

namespace velmor {

namespace fs = std::filesystem;

struct JsonDirTexts {
  std::string_view open_failed;
  std::string_view entry_failed;
  std::string_view read_failed;
  std::string_view kind = "page";  // what a skipped file is called in its log line
};

inline constexpr JsonDirTexts kPageDirTexts{"Failed to read pages directory", "Failed to read page entry",
                                            "Failed to read page"};
inline constexpr JsonDirTexts kFolderDirTexts{"Failed to read folders directory", "Failed to read folder entry",
                                              "Failed to read folder", "folder"};
inline constexpr JsonDirTexts kTrashDirTexts{"Failed to read trash directory", "Failed to read trash entry",
                                             "Failed to read page"};

// Which entries a pass takes.
enum class JsonDirNames {
  any_json,  // every name whose extension is exactly "json", whatever the stem
  id_files,  // only "<id>.json" names; the file's id is the stem
};

bool has_json_extension(const fs::path& path);

// A read that found a pipe, a socket or a device under a file's name, or a link that leads
// round in a loop: no file that could ever be read is there, so the entry is passed over with
// the line a damaged file of that kind gets. Whether `err` was such a read.
bool skipped_as_damaged(const JsonDirTexts& texts, const fs::path& path, int err);

// Calls `on_file(path, file_id, bytes)` for each taken file; `file_id` is the stem for
// `id_files` passes and empty otherwise. `on_file` answers a Status; a failure ends the pass.
template <class OnFile>
Status scan_json_files(const fs::path& dir, const JsonDirTexts& texts, JsonDirNames names, OnFile&& on_file) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return io_error(texts.open_failed, ec);
  std::string bytes;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return io_error(texts.entry_failed, ec);
    const fs::path& path = it->path();
    std::string file_id;
    if (names == JsonDirNames::id_files) {
      auto id = uuid_json_file_id_from_path(path);
      if (!id) continue;
      file_id = std::move(*id);
    } else if (!has_json_extension(path)) {
      continue;
    }
    if (int err = read_file_bytes(path, bytes)) {
      if (err == ENOENT || skipped_as_damaged(texts, path, err)) continue;
      return io_error(texts.read_failed, errno_code(err));
    }
    Status step = on_file(path, std::string_view(file_id), bytes);
    if (!step) return step;
  }
  if (ec) return io_error(texts.entry_failed, ec);
  return ok_status();
}

// The entries a pass takes, in directory order.
struct JsonDirEntry {
  fs::path path;
  std::string file_id;  // the stem for `id_files` passes, else empty
};
Result<std::vector<JsonDirEntry>> list_json_dir_entries(const fs::path& dir, const JsonDirTexts& texts, JsonDirNames names);

// How many threads read a directory of `files` files: at most the number of cores, at least 2,
// and one (the caller's) for a handful of files.
std::size_t json_scan_threads(std::size_t files);

// Runs `task(i)` for every i below `count` on `threads` threads (the caller's among them).
void parallel_for_each_index(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& task);

// The names a pass takes, in directory order, without building a path for each.
struct JsonDirName {
  std::string name;
  std::string file_id;  // the stem for `id_files` passes, else empty
};
Result<std::vector<JsonDirName>> list_json_dir_names(const fs::path& dir, const JsonDirTexts& texts, JsonDirNames names);

// The whole file in the calling thread's read buffer, which the next read on the thread reuses:
// a pass over thousands of files allocates and clears nothing per file, and the buffer keeps
// room for the parser to read the bytes where they lie. `bytes` holds until the next read on
// the thread. 0 or the errno.
int read_into_scan_buffer(const fs::path& path, JsonBytes& bytes);
// Lets a buffer that an unusually large file grew go back to the heap.
void trim_scan_buffer();

// The names a pass takes, in directory order, each handed to `add` on the calling thread as the
// listing goes, while `task(i)` runs on the scan's threads for each name already added (the
// caller's among them once the listing is done). Answers when every task has run; a listing
// that fails still waits for the tasks of the names it gave.
Status stream_json_dir_names(const fs::path& dir, const JsonDirTexts& texts, JsonDirNames names,
                             const std::function<void(JsonDirName&&)>& add,
                             const std::function<void(std::size_t)>& task);

// The same pass as scan_json_files with the reading and `parse(path, file_id, JsonBytes) -> R`
// of the files spread over a few threads, which start on the first files while the directory is
// still being listed; `use(path, file_id, R&)` then runs on the calling thread for each file in
// directory order, so answers, logs and the first failure are the same. A file that could not
// be read (other than one gone since the listing) is handed to `unreadable(path, file_id, errno)`
// in its place, which by default ends the pass as scan_json_files does.
template <class R, class Parse, class Use, class Unreadable>
Status scan_json_files_parallel(const fs::path& dir, const JsonDirTexts& texts, JsonDirNames names, Parse&& parse,
                                Use&& use, Unreadable&& unreadable) {
  struct Item {
    JsonDirName entry;
    int read_error = 0;
    fs::path path;
    R value{};
  };
  // Items never move once added; the lock covers the container's own bookkeeping.
  std::deque<Item> items;
  std::mutex growing;
  Status listed = stream_json_dir_names(
      dir, texts, names,
      [&](JsonDirName&& entry) {
        std::lock_guard hold(growing);
        items.push_back(Item{std::move(entry)});
      },
      [&](std::size_t i) {
        Item* item;
        {
          std::lock_guard hold(growing);
          item = &items[i];
        }
        item->path = dir / item->entry.name;  // on the scan's threads: each path costs a few allocations
        JsonBytes bytes("");
        if ((item->read_error = read_into_scan_buffer(item->path, bytes)) == 0)
          item->value = parse(item->path, std::string_view(item->entry.file_id), bytes);
        trim_scan_buffer();
      });
  if (!listed) return listed;
  Status used = ok_status();
  for (Item& item : items) {
    if (item.read_error == ENOENT) continue;
    used = item.read_error ? unreadable(item.path, std::string_view(item.entry.file_id), item.read_error)
                           : use(item.path, std::string_view(item.entry.file_id), item.value);
    if (!used) break;
  }
  // Thousands of paths and names take a while to free: another pool thread frees them while
  // this one goes on with the answer.
  if (blocking_pool_runs_here()) run_blocking([kept = std::make_shared<std::deque<Item>>(std::move(items))] {});
  return used;
}

template <class R, class Parse, class Use>
Status scan_json_files_parallel(const fs::path& dir, const JsonDirTexts& texts, JsonDirNames names, Parse&& parse,
                                Use&& use) {
  return scan_json_files_parallel<R>(
      dir, texts, names, std::forward<Parse>(parse), std::forward<Use>(use),
      [&texts](const fs::path& path, std::string_view, int err) -> Status {
        if (skipped_as_damaged(texts, path, err)) return ok_status();
        return io_error(texts.read_failed, errno_code(err));
      });
}

// The ids of the "<id>.json" entries of the directory, in directory order, without reading them.
Result<std::vector<std::string>> list_id_file_ids(const fs::path& dir, const JsonDirTexts& texts);

}  // namespace velmor
