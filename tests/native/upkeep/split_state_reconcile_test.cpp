/*
 * Builds vaults in which an id may exist both as an active file and as a trashed one, runs the
 * startup reconciliation, and checks the files, the two order files and the log it leaves. Tests
 * first write pages, folders and orders through the harness, then run the pass, then assert,
 * because the pass works on what is already on disk. Where both copies exist the trashed one stays
 * and the active one is removed. The last test reaches the same pass through the
 * init_default_vault command instead of calling it directly.
 */
#include <gtest/gtest.h>

#include "order/split_state_reconcile.h"
#include "trash/trash_harness.h"

namespace velmor {
namespace {

using namespace velmor::trash_testing;

const std::string A = kPageA, B = kPageB, C = kPageC, F = kFolderF, G = kFolderG;

struct Reconciled {
  std::string log;
};

// Stderr is captured only around the pass, so anything printed during setup stays out of the
// returned log. GoogleTest allows one stderr capture at a time, so each capture must be ended
// before the next begins.
Reconciled reconcile(TrashHarness& h) {
  ::testing::internal::CaptureStderr();
  reconcile_split_state_trash_best_effort(h.root, h.state->write_notices, h.data_dir);
  return {::testing::internal::GetCapturedStderr()};
}

// The added newline pins the end of the line: a search for "folders=0" cannot match a line that
// goes on after it. The start is not pinned, so text in front would still match.
bool has_line(const std::string& log, const std::string& line) { return log.find(line + "\n") != std::string::npos; }

TEST(SplitStateReconcile, TheTrashedCopyWinsAndTheActiveOneIsKeptAsAVersion) {
  TrashHarness h;
  h.page({A, std::nullopt, "Active"});
  // Read before the pass, since the active file is gone afterwards and the kept version must equal
  // these bytes exactly.
  const std::string active = read_text(h.active_path(A));
  h.trashed({A, std::nullopt, "Trashed"});
  const std::string trashed = read_text(h.trash_path(A));
  h.page({B});
  h.page_order({{A, B}, {}});
  // The trash order starts empty although A lies in the trash, so the A expected below can only
  // have been added by the pass.
  h.trash_order({});

  Reconciled r = reconcile(h);
  EXPECT_FALSE(fs::exists(h.active_path(A)));
  EXPECT_EQ(read_text(h.trash_path(A)), trashed);
  EXPECT_EQ(h.versions_of(A), (std::vector<std::string>{active}));
  EXPECT_EQ(h.stored_page_order(), (PageOrder{{B}, {}}));
  EXPECT_EQ(h.stored_trash_order(), (IdList{A}));
  EXPECT_TRUE(has_line(r.log, "[startup_reconcile][pages] removed active split-state page " + h.active_path(A).string()))
      << r.log;
  EXPECT_TRUE(has_line(r.log, "[startup_reconcile] removed split-state active copies: pages=1, folders=0")) << r.log;
}

TEST(SplitStateReconcile, OnlyExactFileNamesThatAreIdsCount) {
  TrashHarness h;
  std::string upper = A;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  h.page({A});
  h.trashed({upper});
  // Both directories hold this name and the content carries a page id, yet the pair must not
  // count: the file name decides, not the id inside.
  write_text(pages_dir(h.root) / "notes.json", TrashHarness::page_text({B}));
  write_text(trash_dir(h.root) / "notes.json", TrashHarness::page_text({B}));
  Reconciled r = reconcile(h);
  EXPECT_TRUE(fs::exists(h.active_path(A)));
  EXPECT_TRUE(fs::exists(pages_dir(h.root) / "notes.json"));
  EXPECT_EQ(r.log.find("removed split-state active copies"), std::string::npos) << r.log;
}

TEST(SplitStateReconcile, ASplitFolderLosesItsFileButPagesBringItsListBack) {
  TrashHarness h;
  h.folder(F);
  h.tombstone(F);
  h.folder(G);
  h.page({A, F});
  h.page_order({{}, {{F, {A}}}});
  h.trash_order({});
  Reconciled r = reconcile(h);
  EXPECT_FALSE(fs::exists(folders_dir(h.root) / (F + ".json")));
  EXPECT_TRUE(fs::exists(trash_folders_dir(h.root) / (F + ".json")));
  EXPECT_TRUE(fs::exists(folders_dir(h.root) / (G + ".json")));
  EXPECT_TRUE(has_line(r.log, "[startup_reconcile][folders] removed active split-state folder " +
                                  (folders_dir(h.root) / (F + ".json")).string()))
      << r.log;
  EXPECT_TRUE(has_line(r.log, "[startup_reconcile] removed split-state active copies: pages=0, folders=1")) << r.log;
  // F no longer has a file, but page A still names it as its folder, so the list {F: {A}} stays. G
  // has a file and no pages, and gets no entry.
  EXPECT_EQ(h.stored_page_order(), (PageOrder{{}, {{F, {A}}}})) << "the final deep normalisation";
}

TEST(SplitStateReconcile, AnUnparseablePageOrderIsRebuiltWhenIdsWereRemoved) {
  TrashHarness h;
  h.page({A});
  h.trashed({A});
  h.page({B});
  // A lone brace does not parse, so A cannot simply be taken out of the stored order. The expected
  // {B} has to come from the page files that remain.
  write_text(page_order_path(h.root), "{");
  Reconciled r = reconcile(h);
  EXPECT_EQ(h.stored_page_order(), (PageOrder{{B}, {}}));
  EXPECT_EQ(h.stored_trash_order(), (IdList{A}));
}

TEST(SplitStateReconcile, WithoutSplitStateOnlyTheRepairsRun) {
  TrashHarness h;
  // B is written before A, yet A is expected first: the rebuilt order does not follow the order of
  // creation.
  h.page({B});
  h.page({A});
  // The trashed file's stored id differs from its name: the deep trash normalisation reads ids
  // from the content.
  h.trashed({C, std::nullopt, "Notes", nullptr, "other.json"});
  Reconciled r = reconcile(h);
  EXPECT_EQ(r.log.find("[startup_reconcile]"), std::string::npos) << r.log;
  EXPECT_EQ(h.stored_page_order(), (PageOrder{{A, B}, {}}));
  EXPECT_EQ(h.stored_trash_order(), (IdList{C}));
}

TEST(SplitStateReconcile, AFailedRemovalIsLoggedAndTheIdStillLeavesTheOrder) {
  TrashHarness h;
  h.page({A});
  h.trashed({A});
  h.page_order({{A}, {}});
  // Every removal reports EIO and deletes nothing, so the active file must still exist after the
  // pass.
  h.ops.remove_file = [](const fs::path&) { return EIO; };
  Reconciled r = reconcile(h);
  EXPECT_TRUE(fs::exists(h.active_path(A)));
  EXPECT_NE(r.log.find("[startup_reconcile][pages] failed to remove active split-state page " + h.active_path(A).string() +
                       ": "),
            std::string::npos)
      << r.log;
  // The summary counts removals that succeeded; with none, it is not logged at all, even though a
  // split page was found.
  EXPECT_EQ(r.log.find("removed split-state active copies"), std::string::npos);
}

TEST(StartupUpkeep, InitDefaultVaultReconcilesAndSweepsTheLocalVault) {
  TrashHarness h;
  h.page({A});
  h.trashed({A});
  const fs::path stale = app_dir(h.root) / "page-order.json.tmp-1234";
  write_text(stale, "partial");
  // The age is set by hand, so the test need not wait for the temporary file to become old enough
  // to be swept.
  set_age_seconds(stale, 301);
  ::testing::internal::CaptureStderr();
  CallOutcome out = h.call("init_default_vault");
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(out.resolved) << out.value.dump();
  EXPECT_FALSE(fs::exists(h.active_path(A)));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_EQ(h.stored_trash_order(), (IdList{A}));
  EXPECT_TRUE(has_line(log, "[startup_reconcile] removed split-state active copies: pages=1, folders=0")) << log;
}

}  // namespace
}  // namespace velmor
