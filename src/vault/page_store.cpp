#include "vault/page_store.h"

#include "json/fast_page_reader.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "json/json_compare.h"
#include "shell/file_system.h"
#include "shell/handed_over_work.h"
#include "shell/task_runtime.h"
#include "shell/vault_switch_gate.h"
#include "shell/time_util.h"
#include "shell/write_notices.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"
#include "vault/ids.h"
#include "vault/page_tag_memo.h"
#include "vault/page_versions.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

std::atomic<RenameFunction> g_rename{nullptr};

int rename_page_file(const fs::path& from, const fs::path& to) {
  RenameFunction f = g_rename.load();
  if (f) return f(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  return file_system().rename(from, to);
}

bool exists_following_links(const fs::path& path) {
  struct stat st;
  return file_system().stat(path, st) == 0;
}

}  // namespace

void set_page_rename_for_testing(RenameFunction rename) { g_rename.store(rename); }

Result<std::string> read_page_bytes(const fs::path& path) {
  std::string bytes;
  if (int err = read_file_bytes(path, bytes)) {
    if (err == ENOENT) return app_error("NotFound", "Note not found");
    return io_error("Failed to read page", errno_code(err));
  }
  return bytes;
}

Result<ReadPageResponse> read_page_from_disk(const fs::path& root, std::string_view id) {
  auto path = page_path(root, id);
  if (!path) return std::move(path).error();
  auto bytes = read_page_bytes(*path);
  if (!bytes) return std::move(bytes).error();
  auto page = parse_page_file(*bytes, "Parse page");
  if (!page) return std::move(page).error();
  // Remembered, so that the save that usually follows need not hash the same bytes again.
  std::string etag = page_tag_for_bytes(std::move(bytes).value());
  return ReadPageResponse{std::move(page).value(), std::move(etag)};
}

bool page_unchanged(const PageFile& stored, const PageFile& page) {
  return stored.title == page.title && json_values_equal(stored.content, page.content) &&
         effective_width(stored) == effective_width(page) && stored.folder_id == page.folder_id;
}

Result<WritePageResponse> write_page_to_disk(const fs::path& root, const fs::path& app_data_dir, PageFile& page,
                                             const std::optional<std::string>& expected_etag,
                                             WriteNotices& notices,
                                             std::mutex& page_write_lock, bool content_given_up) {
  auto path_result = page_path(root, page.id);
  if (!path_result) return std::move(path_result).error();
  const fs::path path = std::move(path_result).value();
  // The temporary file sits in the page's own directory, so the rename stays within it.
  const fs::path dir = path.parent_path();

  std::string bytes;
  std::optional<PendingPageTag> new_tag;
  {
    std::lock_guard<std::mutex> hold(page_write_lock);

    std::optional<std::string> previous;
    if (exists_following_links(path)) {
      auto read = read_page_bytes(path);
      if (!read) return std::move(read).error();
      previous = std::move(read).value();
    }

    // The stored file's tag, found at most once per save; usually the file is the one this
    // program last wrote or read, and then its tag is known without hashing.
    std::optional<std::string> previous_etag;
    auto stored_etag = [&]() -> const std::string& {
      if (!previous_etag) previous_etag = page_tag_for_bytes(std::string_view(*previous));
      return *previous_etag;
    };

    if (expected_etag) {
      if (!previous) return app_error("NotFound", "Note not found");
      if (stored_etag() != *expected_etag) return app_error("Conflict", "ETag mismatch", Json{{"currentEtag", stored_etag()}});
    }

    if (previous) {
      if (auto fast = fast_page_unchanged(*previous, page.title, page.content, effective_width(page), page.folder_id)) {
        if (fast->unchanged) return WritePageResponse{stored_etag(), std::move(fast->stored_updated_at)};
      } else {
        try {
          PageFile stored = read_page_file(*previous);
          if (page_unchanged(stored, page)) return WritePageResponse{stored_etag(), stored.updated_at};
        } catch (const std::exception&) {
          // A damaged file is overwritten; its bytes still become a version below.
        }
      }
    }

    std::string previous_updated_at = page.updated_at;
    page.updated_at = now_rfc3339();
    auto serialized = serialize_page_file(page, "Serialize page", previous ? previous->size() : 0);
    if (!serialized) {
      page.updated_at = std::move(previous_updated_at);
      return std::move(serialized).error();
    }
    bytes = std::move(serialized).value();
    // Hashing the new text costs about as much as a flush, so it runs while this thread waits
    // for the version's and the page's flushes.
    new_tag.emplace(bytes);
    // A large page's tree is thousands of small blocks; the pool frees them during the flushes.
    constexpr std::size_t kWorthFreeingElsewhere = 16 << 10;
    if (content_given_up && bytes.size() >= kWorthFreeingElsewhere && blocking_pool_runs_here())
      run_blocking([content = std::move(page.content)] {});

    // The old text is kept as a version while the new one is written and flushed beside it;
    // the page file is replaced only once the version is in place, so a crash never loses both.
    std::optional<fs::path> versions_dir;
    std::optional<HandedOverWork> keeping;
    if (previous)
      keeping.emplace([&] { versions_dir = keep_page_version_best_effort(app_data_dir, page.id, *previous); });

    const fs::path temp = dir / (std::string(page.id) + ".json.tmp-" + new_uuid_v4());
    Status written = write_temp_file(temp, bytes, kTempPageFileActions);
    if (keeping) keeping->finish();
    // Old versions go while the page file is renamed into place.
    std::optional<HandedOverWork> pruning;
    if (versions_dir) pruning.emplace([&] { prune_page_versions_best_effort(*versions_dir); });
    if (!written) return std::move(written).error();
    announce_write(notices, path, std::chrono::steady_clock::now());
    if (int err = rename_page_file(temp, path)) {
      withdraw_write(notices, path);
      discard_temp_file(temp);
      if (pruning) pruning->finish();
      return io_error("Rename page file", errno_code(err));
    }
    if (pruning) pruning->finish();
  }
  sync_dir_best_effort(dir);
  return WritePageResponse{new_tag->get(), page.updated_at};
}

Result<WritePageResponse> write_page_to_disk(AppState& state, const fs::path& root, PageFile& page,
                                             const std::optional<std::string>& expected_etag) {
  // Waits while a sync switch makes its last copies, then writes into the vault it switched to.
  VaultWriteHold hold(state, root);
  return write_page_to_disk(hold.root(), state.app_data_dir, page, expected_etag, state.write_notices,
                            state.page_write_lock);
}

Result<WritePageResponse> write_page_to_disk(AppState& state, const fs::path& root, PageFile&& page,
                                             const std::optional<std::string>& expected_etag) {
  VaultWriteHold hold(state, root);
  return write_page_to_disk(hold.root(), state.app_data_dir, page, expected_etag, state.write_notices,
                            state.page_write_lock, true);
}

}  // namespace velmor
