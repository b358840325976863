/*
 * Checks the edits that keep the page order and the trash order in step with the page files. The
 * first tests change an order in memory: removing, inserting at the front and appending. The later
 * ones lay out a vault with active and trashed pages, run the repair of both order files or the
 * move of one id between them, and compare what is then on disk. Several also check that a refused
 * or needless operation leaves the files alone.
 */
#include <gtest/gtest.h>

#include "order/order_edits.h"
#include "order/order_normalize.h"
#include "order_test_vault.h"

namespace velmor {
namespace {

using testing::id_of;
using testing::OrderTestVault;

// X never gets a page file in these tests, so wherever an order names it, it is a stale id.
const std::string A = id_of('a'), B = id_of('b'), C = id_of('c'), T = id_of('e'), X = id_of('f');
const std::string F = "folder-f", G = "folder-g";

TEST(OrderEdits, RemoveTakesTheFirstOccurrenceOfEachList) {
  // One removal takes the first A from the root, leaving B, A, and the A in folder F as well. The
  // folder's list stays, now empty.
  PageOrder order{{A, B, A}, {{F, {A}}}};
  EXPECT_TRUE(remove_page_from_order(order, A));
  EXPECT_EQ(order, (PageOrder{{B, A}, {{F, {}}}}));
  PageOrder untouched = order;
  // The result tells whether anything was removed; for an unknown id it is false and the order is
  // unchanged.
  EXPECT_FALSE(remove_page_from_order(order, X));
  EXPECT_EQ(order, untouched);
}

TEST(OrderEdits, InsertAtTheFrontMovesTheId) {
  PageOrder order{{B, A}, {}};
  // The id is taken out of its old place first, so it never stands in two lists, and the list for
  // G is created on demand.
  insert_page_id_into_order_front(order, A, G);
  EXPECT_EQ(order, (PageOrder{{B}, {{G, {A}}}}));
  // No folder means the root. A goes in front of B, and G's emptied list is kept.
  insert_page_id_into_order_front(order, A, std::nullopt);
  EXPECT_EQ(order, (PageOrder{{A, B}, {{G, {}}}}));
}

TEST(OrderEdits, AppendSkipsAnIdAlreadyThere) {
  IdList ids{A, B};
  append_unique_id(ids, A);
  EXPECT_EQ(ids, (IdList{A, B}));
  append_unique_id(ids, C);
  EXPECT_EQ(ids, (IdList{A, B, C}));
}

// One starting state and the files expected from it. The table below fills it by position, so the
// order of the fields matters.
struct SplitCase {
  const char* name;
  IdList active;
  IdList trashed;
  // No value leaves the file out; an empty string writes a file without content, which is a
  // different case.
  std::optional<std::string> page_order;   // none: missing
  std::optional<std::string> trash_order;  // none: missing
  PageOrder expected_pages;
  IdList expected_trash;
};

class OrderEnsureSplitFiles : public ::testing::TestWithParam<SplitCase> {};

TEST_P(OrderEnsureSplitFiles, BothFilesEndInLineWithTheDirectories) {
  const SplitCase& c = GetParam();
  OrderTestVault v;
  for (const auto& id : c.active) v.page(id);
  for (const auto& id : c.trashed) v.trashed(id);
  if (c.page_order) v.page_order_file(*c.page_order);
  if (c.trash_order) v.trash_order_file(*c.trash_order);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(ensure_split_order_files(v.root, v.recent).ok());
  ::testing::internal::GetCapturedStderr();
  // The whole text is compared, so the layout of the file counts as well as the ids in it.
  EXPECT_EQ(v.page_order_text_on_disk(), page_order_text(c.expected_pages));
  EXPECT_EQ(v.trash_order_text_on_disk(), trash_order_text(c.expected_trash));
}

// In the last case the root's B and folder F's A keep their places while X, which has no file,
// leaves both orders. In the second case A is in both directories and ends up in the trash order
// alone.
INSTANTIATE_TEST_SUITE_P(
    Order, OrderEnsureSplitFiles,
    ::testing::Values(
        SplitCase{"missing files are created", {B, A}, {T}, std::nullopt, std::nullopt, {{A, B}, {}}, {T}},
        SplitCase{"a page both active and trashed counts as trashed", {A, B}, {A}, std::nullopt, std::nullopt, {{B}, {}}, {A}},
        SplitCase{"an empty page order is rebuilt", {A}, {}, std::string(""), std::string("[]"), {{A}, {}}, {}},
        SplitCase{"an unparseable page order is rebuilt", {B, A}, {}, std::string("{\"root\": 5}"), std::string("[]"),
                  {{A, B}, {}}, {}},
        SplitCase{"a damaged trash order is rebuilt", {}, {T}, std::string("{\n  \"root\": [],\n  \"folders\": {}\n}"),
                  std::string("{}"), {}, {T}},
        SplitCase{"stale ids leave and positions stay", {A, B}, {T}, page_order_text({{B, X}, {{F, {A}}}}),
                  trash_order_text({X, T}), {{B}, {{F, {A}}}}, {T}}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "missing files are created"
      // becomes "missing_files_are_created". The names must still differ after that.
      std::string n = info.param.name;
      // The cast in the test matters: isalnum has undefined behaviour for a negative char.
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(OrderEnsureSplitFiles, AFileInLineIsNotRewritten) {
  OrderTestVault v;
  v.page(A);
  v.page_order_file(page_order_text({{A}, {}}));
  v.trash_order_file("[]");
  ASSERT_TRUE(ensure_split_order_files(v.root, v.recent).ok());
  // An empty recent is taken as the sign that nothing was written; comparing texts could not show
  // a rewrite with the same content.
  EXPECT_TRUE(v.recent.lock()->empty());
}

TEST(OrderEnsureSplitFiles, MissingTrashDirectoryFailsBeforeWriting) {
  OrderTestVault v;
  v.page(A);
  // The pages directory is still readable, so a page order could be worked out; the test demands
  // that none is written when the trash cannot be listed.
  fs::remove_all(trash_dir(v.root));
  auto done = ensure_split_order_files(v.root, v.recent);
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().message, "Failed to read notes directory: No such file or directory (os error 2)");
  EXPECT_FALSE(v.page_order_text_on_disk());
}

TEST(OrderMoveIdBetweenOrders, MovesAPageIdIntoTheTrashOrder) {
  OrderTestVault v;
  v.page(B);
  v.trashed(T);
  v.trashed(A);  // A's file has just moved into the trash
  v.page_order_file(page_order_text({{A, B}, {}}));
  v.trash_order_file(trash_order_text({T}));
  // The page file has to be in the trash before its id moves, as the setup above arranges.
  ASSERT_TRUE(move_id_between_orders(A, page_order_path(v.root), trash_page_order_path(v.root), v.root, v.recent).ok());
  EXPECT_EQ(read_page_order_from_disk(v.root).order, (PageOrder{{B}, {}}));
  // The moved id goes to the end of the trash order, behind T.
  EXPECT_EQ(read_trash_order_from_disk(v.root).ids, (IdList{T, A}));
}

TEST(OrderMoveIdBetweenOrders, RefusesOtherPaths) {
  OrderTestVault v;
  // Only the two order files of this vault are accepted. The check comes before any write, so no
  // page order appears on disk.
  auto moved = move_id_between_orders(A, v.root / "elsewhere.json", trash_page_order_path(v.root), v.root, v.recent);
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().code, "InvalidPath");
  EXPECT_EQ(moved.error().message, "Unsupported order file path for move_id_between_orders");
  EXPECT_FALSE(v.page_order_text_on_disk());
}

TEST(OrderMoveIdBetweenOrders, AnUnparseableSideStopsBothWrites) {
  OrderTestVault v;
  v.page(A);
  v.page_order_file(page_order_text({{A}, {}}));
  // A trash order is a JSON array, so an object does not parse as one.
  v.trash_order_file("{}");
  ::testing::internal::CaptureStderr();
  // The call still succeeds; the problem shows only in the log. Unlike ensure_split_order_files,
  // which rebuilds the same "{}", the move leaves both files byte for byte as they were, so that A
  // is not removed from one order without reaching the other.
  ASSERT_TRUE(move_id_between_orders(A, page_order_path(v.root), trash_page_order_path(v.root), v.root, v.recent).ok());
  std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("[order] move_id_between_orders: order file unparseable (from=Parsed, to=Unparseable). "
                        "Skipping both writes to avoid partial state.\n"),
            std::string::npos)
      << logged;
  EXPECT_EQ(v.page_order_text_on_disk(), page_order_text({{A}, {}}));
  EXPECT_EQ(v.trash_order_text_on_disk(), "{}");
}

}  // namespace
}  // namespace velmor
