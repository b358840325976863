// The trash view's reads and the permanent deletions.
#include <gtest/gtest.h>

#include "order/trash_listing.h"
#include "vault/atomic_write.h"
#include "trash_harness.h"

namespace velmor {
namespace {

using namespace velmor::trash_testing;

// Held as std::string so that file names can be built with F + ".json" and ids compared by value.
const std::string A = kPageA, B = kPageB, C = kPageC, D = kPageD, F = kFolderF, G = kFolderG;

std::vector<std::string> ids_of(const Json& list) {
  std::vector<std::string> out;
  for (const Json& item : list) out.push_back(item["id"]);
  return out;
}

// Fixes all but the id and the update time, the two values that decide the order in the tests
// below.
PageSummary summary(std::string id, std::string updated) {
  return PageSummary{std::move(id), "t", std::nullopt, "2024-01-01T00:00:00+00:00", std::move(updated)};
}

// Ids in the given order come first, b then a, and "missing" is passed over because it has no
// summary. The rest go newest first: v from April, then w and x, which share a date and fall back
// to id order, since the input has x before w.
TEST(TrashListing, SummariesFollowTheOrderThenNewestFirst) {
  std::vector<PageSummary> summaries{summary("x", "2024-03-01"), summary("b", "2024-02-01"), summary("a", "2024-01-01"),
                                     summary("w", "2024-03-01"), summary("v", "2024-04-01")};
  auto listed = order_page_summaries_by_id_order(summaries, {"b", "missing", "a"});
  std::vector<std::string> ids;
  for (const auto& s : listed) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"b", "a", "v", "w", "x"}));
}

// Later means later in the input, not newer: the second summary wins although its date is the
// older one.
TEST(TrashListing, ADuplicatedIdIsListedOnceWithTheLaterSummary) {
  std::vector<PageSummary> summaries{summary("a", "2024-03-01"), summary("a", "2024-01-01")};
  auto listed = order_page_summaries_by_id_order(summaries, {"a"});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].updated_at, "2024-01-01");
}

TEST(TrashListing, ListsTrashedPagesInTrashOrderWithoutWriting) {
  TrashHarness h;
  h.trashed({A});
  h.trashed({B});
  h.trash_order({B, A});
  CallOutcome out = h.call("list_trashed_pages");
  ASSERT_TRUE(out.resolved) << out.value.dump();
  EXPECT_EQ(ids_of(out.value), (std::vector<std::string>{B, A}));

  h.trashed({C});
  // A file whose stored id is not its name is matched by no order entry.
  h.trashed({D, std::nullopt, "Odd", nullptr, "odd.json"});
  ::testing::internal::CaptureStderr();
  out = h.call("list_trashed_pages");
  ::testing::internal::GetCapturedStderr();
  // C and D are not in the trash order, so they follow the listed pages. Their update times are
  // equal, which leaves the id to decide between them.
  EXPECT_EQ(ids_of(out.value), (std::vector<std::string>{B, A, C, D}));
  // Listing C and D must not add them to the stored order; a read leaves the file as it was.
  EXPECT_EQ(h.stored_trash_order(), (IdList{B, A}));
  // Compares the whole object, so an extra field such as the page content would fail here, and so
  // would leaving out folderId when it is null.
  EXPECT_EQ(out.value[0], (Json{{"id", B}, {"title", "Notes"}, {"folderId", nullptr},
                                {"createdAt", "2024-05-01T10:00:00+00:00"}, {"updatedAt", "2024-05-01T10:00:00+00:00"}}));
}

// Two of the tombstones carry the id F and both are listed, so the result is not reduced to one
// per folder. The names chosen sort the same way with or without regard to case.
TEST(TrashListing, ListsEveryTombstoneByName) {
  TrashHarness h;
  h.tombstone(F, "beta");
  h.tombstone(G, "Alpha");
  h.tombstone(F, "gamma", "copy.json");
  CallOutcome out = h.call("list_trashed_folders");
  ASSERT_TRUE(out.resolved);
  ASSERT_EQ(out.value.size(), 3u);
  EXPECT_EQ(out.value[0]["name"], "Alpha");
  EXPECT_EQ(out.value[1]["name"], "beta");
  EXPECT_EQ(out.value[2]["name"], "gamma");
}

TEST(TrashListing, ReadsOneTrashedPageWithItsTag) {
  TrashHarness h;
  h.trashed({A, F, "Gone"});
  CallOutcome out = h.call("read_trashed_page", Json{{"id", A}});
  ASSERT_TRUE(out.resolved);
  EXPECT_EQ(out.value["page"]["title"], "Gone");
  EXPECT_EQ(out.value["page"]["folderId"], F);
  // The tag is computed from the bytes of the file as stored, not from the parsed page.
  EXPECT_EQ(out.value["etag"], etag_for_bytes(read_text(h.trash_path(A))));
}

// The failing second call shows that a missing file ends the command before it touches the order.
TEST(DeleteTrashedPage, DeletesOnceThenAnswersNotFound) {
  TrashHarness h;
  h.trashed({A});
  h.trashed({B});
  h.trash_order({A, B});
  ASSERT_TRUE(h.call("delete_trashed_page", Json{{"id", A}}).resolved);
  EXPECT_FALSE(fs::exists(h.trash_path(A)));
  EXPECT_EQ(h.stored_trash_order(), (IdList{B}));
  h.trash_order({B, A});  // a stale entry stays when the call fails
  CallOutcome again = h.call("delete_trashed_page", Json{{"id", A}});
  ASSERT_TRUE(again.is_error("NotFound"));
  EXPECT_EQ(h.stored_trash_order(), (IdList{B, A}));
}

// Deletion follows the folder id stored in each page, not the directory it lies in: C goes
// although it is still active, while B, trashed under G, stays.
TEST(DeleteTrashedFolder, DeletesEveryTombstoneAndThePagesNamingTheFolder) {
  TrashHarness h;
  h.tombstone(F);
  h.tombstone(F, "Work", "copy.json");
  h.tombstone(G, "Other");
  h.trashed({A, F});
  h.trashed({B, G});
  h.page({C, F, "Still active"});
  const std::string active = read_text(h.active_path(C));
  h.page({D});
  h.page_order({{D}, {{F, {C}}}});
  h.trash_order({A, B});

  ASSERT_TRUE(h.call("delete_trashed_folder", Json{{"id", F}}).resolved);
  EXPECT_EQ(names_in(trash_folders_dir(h.root)), (std::vector<std::string>{G + ".json"}));
  EXPECT_FALSE(fs::exists(h.trash_path(A)));
  EXPECT_TRUE(fs::exists(h.trash_path(B)));
  EXPECT_FALSE(fs::exists(h.active_path(C)));
  EXPECT_TRUE(fs::exists(h.active_path(D)));
  // The active page had no trashed copy: it is kept as a version before it goes.
  EXPECT_EQ(h.versions_of(C), (std::vector<std::string>{active}));
  EXPECT_EQ(h.stored_trash_order(), (IdList{B}));
  EXPECT_EQ(h.stored_page_order(), (PageOrder{{D}, {{F, {C}}}})) << "the page order is left to the next normalisation";
}

// The broken tombstone and the unreadable order do not stop the command: the first is deleted and
// the second replaced by an empty list. keep.txt stays because it is not a .json file. C is active
// but names F, whose tombstone can be read, so it goes too.
TEST(EmptyTrash, EmptiesBothDirectoriesAndTheOrder) {
  TrashHarness h;
  h.tombstone(F);
  write_text(trash_folders_dir(h.root) / "broken.json", "{");
  h.trashed({A, F});
  h.trashed({B});
  write_text(trash_dir(h.root) / "keep.txt", "x");
  h.page({C, F});
  write_text(trash_page_order_path(h.root), "not json");

  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(h.call("empty_trash").resolved);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::is_empty(trash_folders_dir(h.root)));
  EXPECT_EQ(names_in(trash_dir(h.root)), (std::vector<std::string>{"keep.txt"}));
  EXPECT_FALSE(fs::exists(h.active_path(C)));
  EXPECT_EQ(read_text(trash_page_order_path(h.root)), "[]");
}

// The file name holds F's id, but the id that condemns active pages has to come from inside the
// tombstone. This one yields none, so C stays, while the broken file itself is still deleted.
TEST(EmptyTrash, AnUnparseableTombstoneTakesNoActivePagesWithIt) {
  TrashHarness h;
  write_text(trash_folders_dir(h.root) / (F + ".json"), "{");
  h.page({C, F});
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(h.call("empty_trash").resolved);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::is_empty(trash_folders_dir(h.root)));
  EXPECT_TRUE(fs::exists(h.active_path(C)));
}

// No order file exists beforehand, so the command creates one even when there is nothing to
// delete.
TEST(EmptyTrash, AnEmptyTrashWritesAnEmptyOrder) {
  TrashHarness h;
  ASSERT_TRUE(h.call("empty_trash").resolved);
  EXPECT_EQ(read_text(trash_page_order_path(h.root)), "[]");
}

}  // namespace
}  // namespace velmor
