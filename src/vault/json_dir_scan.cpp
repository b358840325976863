#include "vault/json_dir_scan.h"
#include "shell/file_system.h"
#include "shell/usable_cores.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace velmor {

bool has_json_extension(const fs::path& path) {
  auto name = final_name(path.native());
  if (!name) return false;
  auto ext = name_extension(*name);
  return ext && *ext == "json";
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
      entries.push_back({path, {}});
    }
  }
  if (ec) return io_error(texts.entry_failed, ec);
  return entries;
}

std::size_t json_scan_threads(std::size_t files) {
  if (files < 32) return 1;
  static const std::size_t cores = std::max(2u, usable_cores());
  return std::min(cores, std::max<std::size_t>(2, files / 16));
}

void parallel_for_each_index(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) task(i);
  };
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer helpers; the calling thread still does all that is left
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
}

Result<std::vector<std::string>> list_id_file_ids(const fs::path& dir, const JsonDirTexts& texts) {
  DirListing listing = file_system().list_dir(dir);
  if (listing.open_error) return io_error(texts.open_failed, errno_code(listing.open_error));
  std::vector<std::string> ids;
  for (const std::string& entry_name : listing.names) {
    const fs::path entry_path = dir / entry_name;
    if (auto id = uuid_json_file_id_from_path(entry_path)) ids.push_back(std::move(*id));
  }
  if (listing.read_error) return io_error(texts.entry_failed, errno_code(listing.read_error));
  return ids;
}

}  // namespace velmor
