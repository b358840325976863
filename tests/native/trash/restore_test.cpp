/*
 * Exercises restoring pages and folders from the trash, checking the restored files, the ids and
 * titles they end up with, and both order files. The harness seeds active and trashed items, a
 * restore command runs through h.call, and the tests read the vault back. Restoring a folder also
 * restores the trashed pages whose files name it, so the rules for taken ids and untitled pages
 * apply on both paths. Several tests run a second command on the state left by the first, so their
 * calls can't be reordered.
 */
#include <gtest/gtest.h>

#include "order/restore.h"
#include "trash_harness.h"

namespace velmor {
namespace {

using namespace velmor::trash_testing;

const std::string A = kPageA, B = kPageB, C = kPageC, F = kFolderF, G = kFolderG;

// The id depends only on the original id and the attempt number. Comparing with a literal catches
// a change to the namespace or the name format, which would alter the ids that later restores try.
TEST(RestoreIds, FreshIdsAreVersionFiveInTheUrlNamespace) {
  // uuid5(NAMESPACE_URL, "velmor:restore:<A>:1")
  EXPECT_EQ(restore_candidate_id(A, 1), "52065c15-be39-576e-b8fb-4f5be3c39aa8");
  EXPECT_NE(restore_candidate_id(A, 2), restore_candidate_id(A, 1));
  // Index 14 is the version digit: eight hex digits, a dash, four more and another dash fill
  // indexes 0 to 13.
  EXPECT_EQ(restore_candidate_id(A, 2)[14], '5');
}

TEST(RestorePage, BringsThePageBackFirstInItsFolder) {
  TrashHarness h;
  h.folder(F);
  h.page({B, F});
  h.trashed({A, F});
  const std::string bytes = read_text(h.trash_path(A));
  // A goes in front of B although it was trashed from no known position, so F changes from {B} to
  // {A, B}. The trash order loses only A and keeps C.
  h.page_order({{}, {{F, {B}}}});
  h.trash_order({C, A});
  h.trashed({C});

  CallOutcome out = h.call("restore_page", Json{{"id", A}});
  ASSERT_TRUE(out.resolved) << out.value.dump();
  EXPECT_EQ(out.value, (Json{{"id", A}}));
  EXPECT_EQ(read_text(h.active_path(A)), bytes) << "nothing changes, updatedAt included";
  EXPECT_FALSE(fs::exists(h.trash_path(A)));
  EXPECT_EQ(h.stored_page_order(), (PageOrder{{}, {{F, {A, B}}}}));
  EXPECT_EQ(h.stored_trash_order(), (IdList{C}));
  EXPECT_TRUE(h.recorded(h.active_path(A)));
  // The removal from the trash has to be recorded as well as the new active file, since both are
  // changes on disk.
  EXPECT_TRUE(h.recorded(h.trash_path(A)));
}

TEST(RestorePage, AFolderThatIsGoneOrTrashedSendsThePageToTheTopLevel) {
  TrashHarness h;
  h.tombstone(F);
  h.trashed({A, F});
  ASSERT_TRUE(h.call("restore_page", Json{{"id", A}}).resolved);
  // The folder id is cleared in the page file itself, not just in the order. Folder membership is
  // read from that file, which is why restoring F afterwards leaves A at the top level.
  EXPECT_EQ(h.read_page_at(h.active_path(A)).folder_id, std::nullopt);
  EXPECT_EQ(h.stored_page_order().root, (IdList{A}));
  // The folder's own restore no longer takes the page along.
  ASSERT_TRUE(h.call("restore_folder", Json{{"id", F}}).resolved);
  EXPECT_EQ(h.read_page_at(h.active_path(A)).folder_id, std::nullopt);
}

TEST(RestorePage, ATakenIdGetsTheSameFreshCandidatesEachTime) {
  TrashHarness h;
  h.page({A, std::nullopt, "Active"});
  h.trashed({A, std::nullopt, "Trashed"});
  CallOutcome first = h.call("restore_page", Json{{"id", A}});
  ASSERT_TRUE(first.resolved);
  // Attempts count up from 1. The active page holds A itself, so the trashed one gets candidate 1,
  // and the id inside its file is rewritten to match the new file name.
  const std::string one = restore_candidate_id(A, 1);
  EXPECT_EQ(first.value["id"], one);
  PageFile restored = h.read_page_at(h.active_path(one));
  EXPECT_EQ(restored.id, one);
  EXPECT_EQ(restored.title, "Trashed");

  // Candidate 1 is now active too, so the same search passes over it and settles on candidate 2.
  h.trashed({A, std::nullopt, "Trashed again"});
  CallOutcome second = h.call("restore_page", Json{{"id", A}});
  ASSERT_TRUE(second.resolved);
  EXPECT_EQ(second.value["id"], restore_candidate_id(A, 2));
}

// Checking only active pages would hand out candidate 1 while a trashed page still has it. The two
// unrelated pages would then look like one page that is both active and trashed, and the
// reconciling at startup could discard one of them.
TEST(RestorePage, AFreshIdTakenInTheTrashIsSkippedAndSurvivesTheNextStart) {
  TrashHarness h;
  const std::string one = restore_candidate_id(A, 1);
  h.page({A, std::nullopt, "Active"});
  h.trashed({A, std::nullopt, "Restored"});
  // An earlier restore of A, trashed since.
  h.trashed({one, std::nullopt, "Earlier restore"});
  CallOutcome out = h.call("restore_page", Json{{"id", A}});
  ASSERT_TRUE(out.resolved);
  const std::string id = out.value["id"];
  EXPECT_EQ(id, restore_candidate_id(A, 2));

  // The next start reconciles pages that are both active and trashed.
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(h.call("init_default_vault").resolved);
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(fs::exists(h.active_path(id)));
  EXPECT_EQ(h.read_page_at(h.active_path(id)).title, "Restored");
  EXPECT_EQ(h.read_page_at(h.trash_path(one)).title, "Earlier restore");
}

struct TitleCase {
  const char* name;
  std::string title;
  // True seeds the page with untitled_doc(). False passes null content, for which the test expects
  // a document whose text is the title.
  bool empty_title_node;
  std::vector<std::string> titles_in_folder;
  std::string expected;
};

class RestoreTitles : public ::testing::TestWithParam<TitleCase> {};

TEST_P(RestoreTitles, UntitledPagesTakeTheNextFreeNumber) {
  const TitleCase& c = GetParam();
  TrashHarness h;
  h.folder(F);
  std::vector<std::string> ids = {kPageB, kPageC, kPageD, kPageE};
  // There are four ids to draw from, so a case can list at most four titles.
  for (std::size_t i = 0; i < c.titles_in_folder.size(); ++i) h.page({ids[i], F, c.titles_in_folder[i]});
  // This page has the same title but sits at the root, so it must not affect numbering inside F.
  h.page({"5fc2a173-6a8c-4d34-8fb0-6b7c8d9eafb0", std::nullopt, c.title});  // same title, other folder
  h.trashed({A, F, c.title, c.empty_title_node ? untitled_doc() : Json(nullptr)});
  ASSERT_TRUE(h.call("restore_page", Json{{"id", A}}).resolved);
  PageFile page = h.read_page_at(h.active_path(A));
  EXPECT_EQ(page.title, c.expected);
  EXPECT_EQ(page.content, c.empty_title_node ? untitled_doc() : doc_with_text(c.title)) << "content is not changed";
}

// A number is added only when the title is untitled in form, its title node is empty and the title
// is taken in the folder. The search goes upward from the page's own number: a taken "Untitled
// (3)" becomes "Untitled (4)", not "Untitled (1)". "Untitled (+2)" is read as 2, so it becomes
// "Untitled (3)".
INSTANTIATE_TEST_SUITE_P(
    Trash, RestoreTitles,
    ::testing::Values(TitleCase{"untitled_taken", "Untitled", true, {"Untitled"}, "Untitled (1)"},
                      TitleCase{"untitled_and_one_taken", "Untitled", true, {"Untitled", "Untitled (1)"}, "Untitled (2)"},
                      TitleCase{"number_taken_moves_past_it", "Untitled (3)", true, {"Untitled (3)"}, "Untitled (4)"},
                      TitleCase{"number_free_stays", "Untitled (3)", true, {"Untitled"}, "Untitled (3)"},
                      TitleCase{"plus_sign_parses", "Untitled (+2)", true, {"Untitled (+2)"}, "Untitled (3)"},
                      TitleCase{"other_folders_do_not_count", "Untitled", true, {}, "Untitled"},
                      TitleCase{"title_node_text_keeps_the_title", "Untitled", false, {"Untitled"}, "Untitled"},
                      TitleCase{"other_titles_are_never_renumbered", "Plans", true, {"Plans"}, "Plans"}),
    [](const auto& info) { return info.param.name; });

TEST(RestoreFolder, BringsTheFolderBackWithItsPages) {
  TrashHarness h;
  h.folder(G, "work");  // same key as "Work" once white space and case are set aside
  h.tombstone(F, "  Work ");
  h.trashed({A, F, "Untitled", untitled_doc()});
  h.trashed({B, F, "Untitled", untitled_doc()});
  h.trashed({C});
  h.page_order({{}, {}});
  h.trash_order({C, A, B});

  CallOutcome out = h.call("restore_folder", Json{{"id", F}});
  ASSERT_TRUE(out.resolved) << out.value.dump();
  EXPECT_TRUE(out.value.is_null());
  FolderFile folder = read_folder_file(read_text(folders_dir(h.root) / (F + ".json")));
  // The outer spaces are trimmed and the capital is kept. Because the name clashes with "work", it
  // then gets the first number.
  EXPECT_EQ(folder.name, "Work (1)");
  EXPECT_NE(folder.updated_at, "2024-01-01T00:00:00+00:00");
  EXPECT_TRUE(fs::is_empty(trash_folders_dir(h.root)));

  // Both members are untitled, so whichever is restored first keeps the plain title and the other
  // becomes "Untitled (1)". Titles and members are sorted because the test does not fix which
  // comes first.
  std::vector<std::string> titles;
  for (const std::string& id : {A, B}) {
    PageFile page = h.read_page_at(h.active_path(id));
    EXPECT_EQ(page.folder_id, F);
    titles.push_back(page.title);
    EXPECT_FALSE(fs::exists(h.trash_path(id)));
  }
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Untitled", "Untitled (1)"}));
  PageOrder order = h.stored_page_order();
  ASSERT_EQ(order.folders.count(F), 1u);
  IdList members = order.folders[F];
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (IdList{A, B}));
  EXPECT_EQ(h.stored_trash_order(), (IdList{C}));
}

TEST(RestoreFolder, TheNewestCopyIsUsedAndEveryCopyDeleted) {
  TrashHarness h;
  h.tombstone(F, "Older", "a.json");
  // Both files hold folder F under different names. Setting the times by hand, 1,000,000 ms
  // against 2,000,000 ms, keeps the choice from depending on how quickly the files were written.
  set_mtime_millis(trash_folders_dir(h.root) / "a.json", 1'000'000);
  h.tombstone(F, "Newer", "b.json");
  set_mtime_millis(trash_folders_dir(h.root) / "b.json", 2'000'000);
  ASSERT_TRUE(h.call("restore_folder", Json{{"id", F}}).resolved);
  EXPECT_EQ(read_folder_file(read_text(folders_dir(h.root) / (F + ".json"))).name, "Newer");
  EXPECT_TRUE(fs::is_empty(trash_folders_dir(h.root)));
  // Sync must know these for its own writes, or it reports them back as remote changes.
  EXPECT_TRUE(h.recorded(folders_dir(h.root) / (F + ".json")));
  EXPECT_TRUE(h.recorded(trash_folders_dir(h.root) / "a.json"));
  EXPECT_TRUE(h.recorded(trash_folders_dir(h.root) / "b.json"));
}

TEST(RestoreFolder, AMemberWhoseIdIsTakenGetsAFreshId) {
  TrashHarness h;
  h.page({A, std::nullopt, "Active"});
  h.tombstone(F);
  h.trashed({A, F, "Member"});
  ASSERT_TRUE(h.call("restore_folder", Json{{"id", F}}).resolved);
  const std::string one = restore_candidate_id(A, 1);
  EXPECT_EQ(h.read_page_at(h.active_path(A)).title, "Active");
  EXPECT_EQ(h.read_page_at(h.active_path(one)).title, "Member");
  // The folder's list must carry the fresh id. Listing A would point at the active page, which
  // stays outside F.
  EXPECT_EQ(h.stored_page_order().folders[F], (IdList{one}));
}

// A restore does not depend on a readable page order: the page comes back and the broken file
// keeps its exact bytes. This differs from write_page_order, which replaces such a file. The trash
// order is handled separately, so {A, B} still becomes {B}.
TEST(Restore, AnUnparseablePageOrderIsLeftAloneWhileTheTrashOrderIsUpdated) {
  TrashHarness h;
  write_text(page_order_path(h.root), "{");
  h.trashed({A});
  h.trashed({B});
  h.trash_order({A, B});
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(h.call("restore_page", Json{{"id", A}}).resolved);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::exists(h.active_path(A)));
  EXPECT_EQ(read_text(page_order_path(h.root)), "{");
  EXPECT_EQ(h.stored_trash_order(), (IdList{B}));
}

}  // namespace
}  // namespace velmor
