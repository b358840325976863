// The start-up upkeep skipped over a vault exactly as the last clean upkeep left it, and run in
// full after any change to what it reads, and after a crash before its record landed. The
// fixture's page order lacks page A, which only the full upkeep puts back: whether A is listed
// after a start tells which upkeep ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <unistd.h>

#include "shell/file_system.h"
#include "sync/startup_fingerprint.h"
#include "sync/startup_upkeep.h"
#include "trash/trash_harness.h"
#include "upkeep/crash_child.h"

namespace velmor {
namespace {

using namespace velmor::trash_testing;

const std::string A = kPageA, B = kPageB, C = kPageC;

class StartupSkip : public ::testing::Test {
 protected:
  // The fixture's files are seconds old at most: no wait for them to settle.
  void SetUp() override { set_startup_fingerprint_settle(std::chrono::nanoseconds(0)); }
  void TearDown() override { set_startup_fingerprint_settle(std::chrono::seconds(2)); }

  // A vault whose order lacks A, recorded as if a clean upkeep had left it so.
  void recorded_vault_missing_a() {
    h.page({A});
    h.page({B});
    h.page_order({{B}, {}});
    h.trash_order({});
    auto fingerprint = startup_vault_fingerprint(h.root);
    ASSERT_TRUE(fingerprint);
    record_startup_fingerprint(h.data_dir, *fingerprint);
  }
  void start() {
    ::testing::internal::CaptureStderr();
    run_local_startup_upkeep(h.app, *h.state, h.root);
    ::testing::internal::GetCapturedStderr();
  }
  bool a_listed() {
    const IdList root = h.stored_page_order().root;
    return std::find(root.begin(), root.end(), A) != root.end();
  }

  TrashHarness h;
};

struct ChangeCase {
  const char* name;
  std::function<void(TrashHarness&)> change;
  bool full;
};

class StartupSkipChange : public StartupSkip, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(StartupSkipChange, OnlyAnUnchangedVaultSkipsTheFullUpkeep) {
  recorded_vault_missing_a();
  GetParam().change(h);
  start();
  EXPECT_EQ(a_listed(), GetParam().full);
}

void rewrite_same_size(const fs::path& path) {
  std::string text = read_text(path);
  const std::size_t at = text.find(": ");
  ASSERT_NE(at, std::string::npos);
  text[at + 1] = '\t';  // other whitespace: the same size, the same page
  write_text(path, text);
  set_age_seconds(path, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Upkeep, StartupSkipChange,
    ::testing::Values(
        ChangeCase{"nothing_changed", [](TrashHarness&) {}, false},
        ChangeCase{"page_added", [](TrashHarness& h) { h.page({C}); }, true},
        ChangeCase{"page_removed", [](TrashHarness& h) { fs::remove(h.active_path(B)); }, true},
        ChangeCase{"page_rewritten_same_size", [](TrashHarness& h) { rewrite_same_size(h.active_path(B)); }, true},
        ChangeCase{"trash_entry_added", [](TrashHarness& h) { h.trashed({C}); }, true},
        ChangeCase{"folder_added", [](TrashHarness& h) { h.folder(kFolderF); }, true},
        ChangeCase{"order_file_rewritten", [](TrashHarness& h) { h.trash_order({}); }, true},
        ChangeCase{"stale_temp_file",
                   [](TrashHarness& h) {
                     const fs::path temp = pages_dir(h.root) / (B + ".json.tmp-1");
                     write_text(temp, "x");
                     set_age_seconds(temp, 400);
                   },
                   true},
        ChangeCase{"fresh_temp_file", [](TrashHarness& h) { write_text(app_dir(h.root) / "page-order.json.tmp-1", "x"); },
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupSkip, AFullUpkeepRecordsWhatItLeftAndTheNextStartSkips) {
  recorded_vault_missing_a();
  h.page({C});
  start();
  ASSERT_TRUE(a_listed());
  EXPECT_TRUE(startup_fingerprint_recorded(h.data_dir, *startup_vault_fingerprint(h.root)));
}

TEST_F(StartupSkip, NoRecordWhileAnEntryIsNewerThanTheSettleTime) {
  set_startup_fingerprint_settle(std::chrono::seconds(60));
  h.page({A});
  EXPECT_FALSE(startup_vault_fingerprint(h.root));
}

// Passes every call through, and ends the process at the first rename into a path `crash_at`
// accepts: a crash just before that file would have landed.
class CrashingFileSystem final : public FileSystem {
 public:
  explicit CrashingFileSystem(std::function<bool(const fs::path&)> crash_at) : crash_at_(std::move(crash_at)) {}
  int open(const fs::path& p, int flags, mode_t mode, int& fd) override { return sys().open(p, flags, mode, fd); }
  int write_all(int fd, std::string_view bytes) override { return sys().write_all(fd, bytes); }
  int sync(int fd) override { return sys().sync(fd); }
  int rename(const fs::path& from, const fs::path& to) override {
    if (crash_at_(to)) _exit(9);
    return sys().rename(from, to);
  }
  int rename_noreplace(const fs::path& from, const fs::path& to) override {
    if (crash_at_(to)) _exit(9);
    return sys().rename_noreplace(from, to);
  }
  int remove_file(const fs::path& p) override { return sys().remove_file(p); }
  int remove_dir(const fs::path& p) override { return sys().remove_dir(p); }
  int remove_tree(const fs::path& p) override { return sys().remove_tree(p); }
  int make_dir(const fs::path& p, mode_t mode) override { return sys().make_dir(p, mode); }
  int stat(const fs::path& p, struct stat& st) override { return sys().stat(p, st); }
  int lstat(const fs::path& p, struct stat& st) override { return sys().lstat(p, st); }
  DirListing list_dir(const fs::path& dir) override { return sys().list_dir(dir); }
  int read_file(const fs::path& p, std::string& bytes) override { return sys().read_file(p, bytes); }

 private:
  static FileSystem& sys() { return system_file_system(); }
  std::function<bool(const fs::path&)> crash_at_;
};

void start_and_crash(TrashHarness& h, std::function<bool(const fs::path&)> crash_at) {
  EXPECT_FALSE(testing::in_child([&] {
    CrashingFileSystem crashing(std::move(crash_at));
    set_file_system_for_testing(&crashing);
    run_local_startup_upkeep(h.app, *h.state, h.root);
  })) << "the child was to crash";
}

TEST_F(StartupSkip, ACrashInTheUpkeepLeavesNoRecordThatWouldSkipIt) {
  recorded_vault_missing_a();
  h.page({C});
  start_and_crash(h, [&](const fs::path& to) { return to == page_order_path(h.root); });
  ASSERT_FALSE(a_listed()) << "the crash came before the order was repaired";
  start();
  EXPECT_TRUE(a_listed());
}

TEST_F(StartupSkip, ACrashBeforeTheRecordLandsLeadsToTheFullUpkeepNextStart) {
  recorded_vault_missing_a();
  h.page({C});
  const fs::path record = h.data_dir / kStartupFingerprintFileName;
  start_and_crash(h, [&](const fs::path& to) { return to == record; });
  ASSERT_TRUE(a_listed());
  auto fingerprint = startup_vault_fingerprint(h.root);
  ASSERT_TRUE(fingerprint);
  EXPECT_FALSE(startup_fingerprint_recorded(h.data_dir, *fingerprint));
  start();
  EXPECT_TRUE(startup_fingerprint_recorded(h.data_dir, *fingerprint)) << "recorded only by a full upkeep";
}

}  // namespace
}  // namespace velmor
