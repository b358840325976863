/*
 * Runs trash_page and trash_folder against real files and checks where each page, tombstone and
 * order entry ends up. Two rules run through the cases: a copy already in the trash is not
 * overwritten, and the active copy that has to give way is kept as a version. Other cases replace
 * the move step, to make a copy appear at the last moment or to fail halfway through a folder.
 * Each test builds its own harness, so no files carry over between them.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "order/trash_paths.h"
#include "trash_harness.h"

namespace velmor {
namespace {

using namespace velmor::trash_testing;

const std::string A = kPageA, B = kPageB, C = kPageC, D = kPageD, F = kFolderF, G = kFolderG;

TEST(TrashPage, MovesTheFileAndItsIdIntoTheTrash) {
  TrashHarness h;
  // Built apart from the file on disk, so the later comparison shows that the move changed no
  // byte, the folder id included.
  const std::string bytes = TrashHarness::page_text({A, F});
  h.page({A, F});
  h.page({B});
  h.folder(F);
  h.page_order({{B}, {{F, {A}}}});
  h.trash_order({C});
  h.trashed({C});

  CallOutcome out = h.call("trash_page", Json{{"id", A}});
  ASSERT_TRUE(out.resolved) << out.value.dump();
  EXPECT_TRUE(out.value.is_null());
  EXPECT_FALSE(fs::exists(h.active_path(A)));
  // The file moved as it was: it still names the folder, which stays active.
  EXPECT_EQ(read_text(h.trash_path(A)), bytes);
  // A was the last id listed under F, and the whole F entry goes with it instead of staying as an
  // empty list.
  EXPECT_EQ(h.stored_page_order(), (PageOrder{{B}, {}}));
  // A newly trashed id goes after those already listed.
  EXPECT_EQ(h.stored_trash_order(), (IdList{C, A}));
  // Both ends of the move are recorded as the vault's own writes, the path that vanished as well
  // as the one that appeared.
  EXPECT_TRUE(h.recorded(h.active_path(A)));
  EXPECT_TRUE(h.recorded(h.trash_path(A)));
}

// The active page has the newer edits, yet the trashed file stays byte for byte. Those edits
// survive only as the version, so the version matters as much as the removal.
TEST(TrashPage, AnExistingTrashedCopyWinsAndTheActiveOneIsKeptAsAVersion) {
  TrashHarness h;
  h.trashed({A, std::nullopt, "Old"});
  const std::string trashed_bytes = read_text(h.trash_path(A));
  h.page({A, std::nullopt, "Newer edits"});
  const std::string active_bytes = read_text(h.active_path(A));
  h.page_order({{A}, {}});
  h.trash_order({A});

  ASSERT_TRUE(h.call("trash_page", Json{{"id", A}}).resolved);
  EXPECT_FALSE(fs::exists(h.active_path(A)));
  EXPECT_EQ(read_text(h.trash_path(A)), trashed_bytes);
  EXPECT_EQ(h.versions_of(A), (std::vector<std::string>{active_bytes}));
  EXPECT_EQ(h.stored_page_order(), (PageOrder{}));
  // A was listed before the call and must not be listed a second time.
  EXPECT_EQ(h.stored_trash_order(), (IdList{A}));
}

TEST(TrashPage, ATrashedCopyThatAppearsDuringTheMoveIsNeverReplaced) {
  TrashHarness h;
  h.page({A, std::nullopt, "Active"});
  const std::string active_bytes = read_text(h.active_path(A));
  const std::string synced_bytes = TrashHarness::page_text({A, std::nullopt, "Synced"});
  // A sync service drops a trashed copy in between the check and the rename.
  h.ops.move_noreplace = [&](const fs::path& from, const fs::path& to) {
    // Writing the target first makes the real step meet an existing file. The command must still
    // resolve and end as if the copy had been there from the start: synced bytes in the trash,
    // active bytes as a version.
    write_text(to, synced_bytes);
    return h.system.move_noreplace(from, to);
  };
  ASSERT_TRUE(h.call("trash_page", Json{{"id", A}}).resolved);
  EXPECT_EQ(read_text(h.trash_path(A)), synced_bytes);
  EXPECT_FALSE(fs::exists(h.active_path(A)));
  EXPECT_EQ(h.versions_of(A), (std::vector<std::string>{active_bytes}));
}

TEST(TrashPage, AnUnparseablePageOrderIsLeftAlone) {
  TrashHarness h;
  h.page({A});
  write_text(page_order_path(h.root), "{");
  // With a readable trash order, the log line below can name the page order as the one unparseable
  // side.
  h.trash_order({});
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(h.call("trash_page", Json{{"id", A}}).resolved);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::exists(h.trash_path(A)));
  EXPECT_EQ(read_text(page_order_path(h.root)), "{");
  EXPECT_EQ(h.stored_trash_order(), IdList{}) << "nothing is written while either file is unusable";
  EXPECT_NE(log.find("[order] move_id_between_orders: order file unparseable (from=Unparseable, to=Parsed)"),
            std::string::npos)
      << log;
}

// Covers a whole folder at once: its members move, while C without a folder and D in another
// folder stay. The page order loses the F entry and keeps the one for G.
TEST(TrashFolder, FirstTrashingMovesMembersAndWritesTheTombstone) {
  TrashHarness h;
  h.folder(F, "Work");
  h.page({A, F});
  // A member whose file name is not its stored id lands under its stored id.
  h.page({B, F, "Notes", nullptr, "renamed.json"});
  h.page({C});
  h.page({D, G});
  h.page_order({{C}, {{F, {B, A}}, {G, {D}}}});
  h.trash_order({});

  CallOutcome out = h.call("trash_folder", Json{{"id", F}});
  ASSERT_TRUE(out.resolved) << out.value.dump();
  EXPECT_TRUE(out.value.is_null());
  EXPECT_TRUE(fs::exists(h.trash_path(A)));
  EXPECT_TRUE(fs::exists(h.trash_path(B)));
  EXPECT_FALSE(fs::exists(pages_dir(h.root) / "renamed.json"));
  EXPECT_TRUE(fs::exists(h.active_path(C)));
  EXPECT_TRUE(fs::exists(h.active_path(D)));
  EXPECT_FALSE(fs::exists(folders_dir(h.root) / (F + ".json")));

  FolderFile tombstone = read_folder_file(read_text(trash_folders_dir(h.root) / (F + ".json")));
  EXPECT_EQ(tombstone.id, F);
  EXPECT_EQ(tombstone.name, "Work");
  EXPECT_EQ(tombstone.created_at, "2024-01-01T00:00:00+00:00");
  EXPECT_NE(tombstone.updated_at, "2024-01-01T00:00:00+00:00") << "the trash time";

  EXPECT_EQ(h.stored_page_order(), (PageOrder{{C}, {{G, {D}}}}));
  IdList trash = h.stored_trash_order();
  // Sorted because the test leaves open the order in which the members are added.
  std::sort(trash.begin(), trash.end());
  EXPECT_EQ(trash, (IdList{A, B}));
}

// The harness writes no order file by itself, so finding none afterwards shows that the command
// created neither.
TEST(TrashFolder, AnEmptyFolderTouchesNoOrderFile) {
  TrashHarness h;
  h.folder(F);
  ASSERT_TRUE(h.call("trash_folder", Json{{"id", F}}).resolved);
  EXPECT_TRUE(fs::exists(trash_folders_dir(h.root) / (F + ".json")));
  EXPECT_FALSE(fs::exists(page_order_path(h.root)));
  EXPECT_FALSE(fs::exists(trash_page_order_path(h.root)));
}

// A tombstone counts by the id inside it, so copy.json already stands for F. Adding F's own file
// name would leave two tombstones for one folder, and rewriting the copy would lose its name,
// "Work (synced)".
TEST(TrashFolder, ATombstoneUnderAnotherNameIsKeptAndNoCanonicalOneWritten) {
  TrashHarness h;
  h.folder(F);
  h.page({A, F});
  const fs::path copy = h.tombstone(F, "Work (synced)", "copy.json");
  const std::string copy_bytes = read_text(copy);
  ASSERT_TRUE(h.call("trash_folder", Json{{"id", F}}).resolved);
  EXPECT_EQ(names_in(trash_folders_dir(h.root)), (std::vector<std::string>{"copy.json"}));
  EXPECT_EQ(read_text(copy), copy_bytes);
  EXPECT_TRUE(fs::exists(h.trash_path(A)));
  EXPECT_FALSE(fs::exists(folders_dir(h.root) / (F + ".json")));
}

TEST(TrashFolder, AFailedMoveUndoesTheMovesAlreadyMade) {
  TrashHarness h;
  h.folder(F);
  for (const std::string& id : {A, B, C}) h.page({id, F});
  int forward_moves = 0;
  h.ops.move_noreplace = [&](const fs::path& from, const fs::path& to) {
    // Counts only moves that start in the pages directory. The first succeeds and the second
    // returns EIO; the move that undoes the first starts in the trash, so it is neither counted
    // nor failed.
    if (from.parent_path() == pages_dir(h.root) && ++forward_moves == 2) return EIO;
    return h.system.move_noreplace(from, to);
  };
  CallOutcome out = h.call("trash_folder", Json{{"id", F}});
  ASSERT_TRUE(out.is_error("IoError"));
  EXPECT_TRUE(out.message().starts_with("Move page to trash: ")) << out.message();
  // The third member is not tried once the second has failed.
  EXPECT_EQ(forward_moves, 2);
  // Checking all three members means the test need not know which one failed.
  for (const std::string& id : {A, B, C}) EXPECT_TRUE(fs::exists(h.active_path(id))) << id;
  EXPECT_TRUE(fs::is_empty(trash_dir(h.root)));
  EXPECT_TRUE(fs::is_empty(trash_folders_dir(h.root)));
  EXPECT_TRUE(fs::exists(folders_dir(h.root) / (F + ".json")));
  EXPECT_FALSE(h.recorded(h.trash_path(B)));
}

// Both files are bound for the same name in the trash, the stored id plus ".json", so the second
// to move finds it taken by the first.
TEST(TrashFolder, TwoMembersWithOneStoredIdKeepBothContents) {
  TrashHarness h;
  h.folder(F);
  h.page({A, F, "First", nullptr, "first.json"});
  h.page({A, F, "Second", nullptr, "second.json"});
  const std::string first = read_text(pages_dir(h.root) / "first.json");
  const std::string second = read_text(pages_dir(h.root) / "second.json");

  ASSERT_TRUE(h.call("trash_folder", Json{{"id", F}}).resolved);
  EXPECT_TRUE(fs::is_empty(pages_dir(h.root)));
  // One copy is the trashed page; the other was not written over it but kept as a version.
  std::vector<std::string> found = h.versions_of(A);
  found.push_back(read_text(h.trash_path(A)));
  // Either file may move first, so the test compares the two contents as a sorted pair and does
  // not say which is the page and which the version.
  std::sort(found.begin(), found.end());
  std::vector<std::string> expected{first, second};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
  EXPECT_EQ(h.stored_trash_order(), (IdList{A}));
}

// One member with a trashed copy must not stop the rest: B still moves in the same call.
TEST(TrashFolder, AMemberWithATrashedCopyIsRemovedAndKeptAsAVersion) {
  TrashHarness h;
  h.folder(F);
  h.page({A, F, "Active"});
  const std::string active = read_text(h.active_path(A));
  h.trashed({A, F, "Trashed"});
  const std::string trashed = read_text(h.trash_path(A));
  h.page({B, F});
  ASSERT_TRUE(h.call("trash_folder", Json{{"id", F}}).resolved);
  EXPECT_EQ(read_text(h.trash_path(A)), trashed);
  EXPECT_TRUE(fs::exists(h.trash_path(B)));
  EXPECT_EQ(h.versions_of(A), (std::vector<std::string>{active}));
  EXPECT_TRUE(fs::is_empty(pages_dir(h.root)));
}

TEST(TrashFolder, AnUnparseablePageOrderIsLeftAlone) {
  TrashHarness h;
  h.folder(F);
  h.page({A, F});
  // This text is valid JSON, unlike the "{" in the trash_page case, and must be left as it is all
  // the same.
  write_text(page_order_path(h.root), "[]");
  h.trash_order({});
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(h.call("trash_folder", Json{{"id", F}}).resolved);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_text(page_order_path(h.root)), "[]");
  // Differs from trash_page, which writes neither file when one is unusable: here the trash order
  // still gains A.
  EXPECT_EQ(h.stored_trash_order(), (IdList{A}));
}

}  // namespace
}  // namespace velmor
