/*
 * Sets up a vault on disk for a test, which then calls a command by name and reads the files back
 * to see what changed. Writing a page, folder or tombstone leaves both order files alone, so a
 * test that needs an entry there writes the order itself. The commands go through a table of file
 * steps that belongs to the harness, which lets a test fail, delay or observe one step and pass
 * the rest on. The free functions at the end set file times, for code that compares them.
 */
#pragma once
// A vault under the harness's data directory (A/vault, the default root), set as the current
// root, with writers for pages, trashed pages, folders and tombstones, and swappable file steps.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>

#include "order/file_ops.h"
#include "order/page_order.h"
#include "support/fake_app.h"
#include "vault/folder_file.h"
#include "vault/page_file.h"
#include "vault/page_versions.h"
#include "vault/vault_paths.h"
#include "vault/vault_test_util.h"

namespace velmor::trash_testing {

using namespace velmor::testing;

inline constexpr const char* kPageD = "3da08f51-4e6a-4b12-8d9e-4f5a6b7c8d9e";
inline constexpr const char* kPageE = "4eb19062-5f7b-4c23-9eaf-5a6b7c8d9eaf";
inline constexpr const char* kFolderH = "9c3d4e5f-6a7b-4c8d-8e9f-1a2b3c4d5e6f";

// A document whose title node holds no text.
inline Json untitled_doc() {
  return Json{{"type", "doc"}, {"content", Json::array({Json{{"type", "title"}}, Json{{"type", "paragraph"}}})}};
}

// An aggregate that tests fill by position, as in {A, F, "Notes", nullptr, "renamed.json"}, so the
// order of the fields is part of its use. The fixed times keep the text of a page the same from
// one call to the next, which lets tests compare whole files byte for byte.
struct PageSetup {
  std::string id;
  std::optional<std::string> folder;
  std::string title = "Notes";
  Json content = nullptr;  // null: a title node holding the title
  std::string file_name;   // empty: "<id>.json"
  std::string created_at = "2024-05-01T10:00:00+00:00";
  std::string updated_at = "2024-05-01T10:00:00+00:00";
};

struct TrashHarness : CommandHarness {
  TrashHarness() : root(data_dir / "vault") {
    EXPECT_TRUE(ensure_vault_layout(root).ok());
    set_vault_root(root);
    // Registers the address, not a copy, so a member of ops that a test replaces later is the one
    // the commands then run.
    set_vault_file_ops_for_testing(&ops);
  }
  // The body runs before the members are destroyed, so the override is gone before ops is. It
  // resets to null whichever harness set it, so keep one harness alive at a time.
  ~TrashHarness() { set_vault_file_ops_for_testing(nullptr); }

  static std::string page_text(const PageSetup& setup) {
    PageFile p = sample_page(setup.id, setup.title, setup.content);
    p.folder_id = setup.folder;
    p.created_at = setup.created_at;
    p.updated_at = setup.updated_at;
    return page_file_pretty_text(p);
  }
  // A given file name changes only the path. The id inside stays setup.id, which is how tests make
  // a file whose name and stored id differ.
  static fs::path file_in(const fs::path& dir, const PageSetup& setup) {
    return dir / (setup.file_name.empty() ? setup.id + ".json" : setup.file_name);
  }
  fs::path page(const PageSetup& setup) {
    fs::path path = file_in(pages_dir(root), setup);
    write_text(path, page_text(setup));
    return path;
  }
  fs::path trashed(const PageSetup& setup) {
    fs::path path = file_in(trash_dir(root), setup);
    write_text(path, page_text(setup));
    return path;
  }
  static std::string folder_text(const std::string& id, const std::string& name,
                                 const std::string& updated = "2024-01-01T00:00:00+00:00") {
    return folder_file_pretty_text(FolderFile{1, id, name, "2024-01-01T00:00:00+00:00", updated});
  }
  fs::path folder(const std::string& id, const std::string& name = "Work") {
    fs::path path = folders_dir(root) / (id + ".json");
    write_text(path, folder_text(id, name));
    return path;
  }
  fs::path tombstone(const std::string& id, const std::string& name = "Work", const std::string& file_name = "") {
    fs::path path = trash_folders_dir(root) / (file_name.empty() ? id + ".json" : file_name);
    write_text(path, folder_text(id, name));
    return path;
  }
  void page_order(const PageOrder& order) { write_text(page_order_path(root), page_order_text(order)); }
  void trash_order(const IdList& ids) { write_text(trash_page_order_path(root), trash_order_text(ids)); }
  // Drops the parse status. A test about an unusable order file compares its raw text instead.
  PageOrder stored_page_order() { return read_page_order_from_disk(root).order; }
  IdList stored_trash_order() { return read_trash_order_from_disk(root).ids; }

  fs::path active_path(const std::string& id) { return pages_dir(root) / (id + ".json"); }
  fs::path trash_path(const std::string& id) { return trash_dir(root) / (id + ".json"); }
  PageFile read_page_at(const fs::path& path) { return read_page_file(read_text(path)); }

  // The contents of every version kept for a page.
  std::vector<std::string> versions_of(const std::string& id) {
    // A missing versions directory sets ec and gives an empty list instead of throwing. The
    // directory order is unspecified, so sort before comparing more than one version.
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data_dir / "versions" / id, ec)) out.push_back(read_text(e.path()));
    return out;
  }

  bool recorded(const fs::path& path) { return state->recent_vault_writes.lock()->count(path) == 1; }
  void break_trash_lock() { state->trash_lock.mark_poisoned_for_test(); }
  void clear_vault_root() { *state->vault_root.lock() = std::nullopt; }

  fs::path root;
  // The file steps the commands use while this harness lives; tests replace single members.
  VaultFileOps ops = system_vault_file_ops();
  // Stays unmodified, so a replaced step can forward to the real one without calling itself.
  const VaultFileOps system = system_vault_file_ops();
};

// Sets a file's modification time to `seconds_ago` before now (negative: in the future).
inline void set_age_seconds(const fs::path& path, double seconds_ago, bool follow_links = true) {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  double t = static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9 - seconds_ago;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(t);
  // The fraction left after the whole seconds, in nanoseconds: at 1000.5 with seconds_ago 2, t is
  // 998.5, giving 998 s and 500000000 ns.
  times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((t - static_cast<double>(static_cast<time_t>(t))) * 1e9);
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, follow_links ? 0 : AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Sets the modification time to an exact millisecond instant.
inline void set_mtime_millis(const fs::path& path, std::int64_t millis) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = millis / 1000;
  // 5001 ms becomes 5 s and 1000000 ns. The remainder takes the sign of millis, so pass zero or
  // more.
  times[0].tv_nsec = times[1].tv_nsec = (millis % 1000) * 1000000;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

}  // namespace velmor::trash_testing
