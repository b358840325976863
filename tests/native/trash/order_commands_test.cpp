/*
 * Runs the page order commands against a vault built by TrashHarness and checks both the reply and
 * the files left on disk. Each test lays down its pages and any folders or order file first, then
 * sends a command through h.call. The expectations share one rule: a page's own file decides which
 * list it belongs to, and the order file only ranks it there.
 */
#include <gtest/gtest.h>

#include "trash_harness.h"
#include "vault/atomic_write.h"

namespace velmor {
namespace {

using namespace velmor::trash_testing;

const std::string A = kPageA, B = kPageB, C = kPageC, D = kPageD, F = kFolderF, G = kFolderG;

// The destination key is sent even without a folder: an explicit JSON null asks for the top level.
Json move_args(const std::string& page, std::optional<std::string> folder, std::uint64_t position) {
  Json args{{"pageId", page}, {"position", position}};
  args["destinationFolderId"] = folder ? Json(*folder) : Json(nullptr);
  return args;
}

// With no order file stored, the lists are worked out from the pages. A names F, but no folder F
// is set up, so A is expected at the root.
TEST(ReadPageOrder, ListsEveryPageWithoutWriting) {
  TrashHarness h;
  h.page({B});
  h.page({A, F});
  ::testing::internal::CaptureStderr();
  CallOutcome out = h.call("read_page_order");
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(out.resolved);
  EXPECT_EQ(out.value, (Json{{"root", {A, B}}, {"folders", Json::object()}}));
  EXPECT_FALSE(fs::exists(page_order_path(h.root)));
}

TEST(WritePageOrder, KeepsEachPageInTheListItsFileNames) {
  TrashHarness h;
  h.page({A, std::nullopt, "t", nullptr, "", "2024-01-01T00:00:00+00:00"});
  h.page({B, F, "t", nullptr, "", "2024-01-02T00:00:00+00:00"});
  h.page({C, std::nullopt, "t", nullptr, "", "2024-01-03T00:00:00+00:00"});
  h.page({D, F, "t", nullptr, "", "2024-01-04T00:00:00+00:00"});
  write_text(page_order_path(h.root), "{");  // replaced whatever it held
  // C stays at the root. B is listed there but its file names F, so it goes behind D. "gone" has
  // no page and is dropped. A is listed under G but its file names no folder, so it goes behind C,
  // and G gets no list.
  Json order{{"root", {C, B, "gone"}}, {"folders", {{F, {D}}, {G, {A}}}}};
  ::testing::internal::CaptureStderr();
  CallOutcome out = h.call("write_page_order", Json{{"order", order}});
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(out.resolved) << out.value.dump();
  EXPECT_TRUE(out.value.is_null());
  EXPECT_EQ(h.stored_page_order(), (PageOrder{{C, A}, {{F, {D, B}}}}));
  EXPECT_TRUE(h.recorded(page_order_path(h.root)));
}

TEST(WritePageOrder, AcceptsTheArrayForm) {
  TrashHarness h;
  h.page({A});
  h.page({B});
  // Json::array is spelled out because a braced list holding one pair of strings would be built as
  // an object with key B and value A.
  ASSERT_TRUE(h.call("write_page_order", Json{{"order", Json::array({Json::array({B, A})})}}).resolved);
  EXPECT_EQ(h.stored_page_order(), (PageOrder{{B, A}, {}}));
}

struct MoveCase {
  const char* name;
  std::optional<std::string> from;
  std::optional<std::string> to;
  std::uint64_t position;
  PageOrder expected;
};

class MovePage : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MovePage, RewritesTheFolderAndPlacesThePage) {
  const MoveCase& c = GetParam();
  TrashHarness h;
  h.folder(F);
  h.folder(G);
  h.page({A, c.from, "Moved", nullptr, "", "2024-01-01T00:00:00+00:00", "2024-02-02T00:00:00+00:00"});
  h.page({B, F, "t", nullptr, "", "2024-01-02T00:00:00+00:00"});
  h.page({C, F, "t", nullptr, "", "2024-01-03T00:00:00+00:00"});
  h.page({D, std::nullopt, "t", nullptr, "", "2024-01-04T00:00:00+00:00"});
  // A starts last in its list: root {D, A} when from is empty, F {B, C, A} when it starts in F.
  PageOrder order{{D}, {{F, {B, C}}}};
  (c.from ? order.folders[*c.from] : order.root).push_back(A);
  h.page_order(order);

  CallOutcome out = h.call("move_page_to_folder", move_args(A, c.to, c.position));
  ASSERT_TRUE(out.resolved) << out.value.dump();
  const std::string bytes = read_text(h.active_path(A));
  // The tag must match the bytes now on disk, so a reply with the tag from before the move fails.
  EXPECT_EQ(out.value, (Json{{"etag", etag_for_bytes(bytes)}, {"folderId", c.to ? Json(*c.to) : Json(nullptr)}}));
  PageFile page = read_page_file(bytes);
  EXPECT_EQ(page.folder_id, c.to);
  // A move does not count as an edit: the seeded update time survives and no version is saved.
  EXPECT_EQ(page.updated_at, "2024-02-02T00:00:00+00:00");
  EXPECT_TRUE(h.versions_of(A).empty());
  EXPECT_EQ(h.stored_page_order(), c.expected);
  EXPECT_EQ(names_in(pages_dir(h.root)).size(), 4u) << "no temporary file is left";
}

// Position is an index into the destination list, and one past the end appends: 1 in F {B, C}
// gives {B, A, C}, while 99 gives {B, C, A}. The case names become part of the test names, so they
// must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Order, MovePage,
    ::testing::Values(MoveCase{"into_a_folder_first", std::nullopt, kFolderF, 0, {{kPageD}, {{kFolderF, {kPageA, kPageB, kPageC}}}}},
                      MoveCase{"into_a_folder_middle", std::nullopt, kFolderF, 1, {{kPageD}, {{kFolderF, {kPageB, kPageA, kPageC}}}}},
                      MoveCase{"past_the_end_goes_last", std::nullopt, kFolderF, 99, {{kPageD}, {{kFolderF, {kPageB, kPageC, kPageA}}}}},
                      MoveCase{"into_an_empty_folder", std::nullopt, kFolderG, 5, {{kPageD}, {{kFolderF, {kPageB, kPageC}}, {kFolderG, {kPageA}}}}},
                      MoveCase{"to_the_top_level", kFolderF, std::nullopt, 0, {{kPageA, kPageD}, {{kFolderF, {kPageB, kPageC}}}}},
                      MoveCase{"within_its_own_folder", kFolderF, kFolderF, 0, {{kPageD}, {{kFolderF, {kPageA, kPageB, kPageC}}}}}),
    [](const auto& info) { return info.param.name; });

TEST(MovePage, AMatchingTagIsAcceptedAndTheTemporaryFileIsNamedAfterTheCommandsId) {
  TrashHarness h;
  h.folder(F);
  // The id inside the file is not the file's name (content that came by sync).
  h.page({B, std::nullopt, "Notes", nullptr, A + ".json"});
  std::vector<fs::path> renamed_from;
  // The hook notes the source path and still performs the real rename, so the move completes as
  // usual.
  h.ops.rename = [&](const fs::path& from, const fs::path& to) {
    renamed_from.push_back(from);
    return h.system.rename(from, to);
  };
  Json args = move_args(A, F, 0);
  args["expectedEtag"] = etag_for_bytes(read_text(h.active_path(A)));
  CallOutcome out = h.call("move_page_to_folder", args);
  ASSERT_TRUE(out.resolved) << out.value.dump();
  ASSERT_EQ(renamed_from.size(), 1u);
  // The temporary file sits beside its target because a rename is only atomic within one file
  // system.
  EXPECT_EQ(renamed_from[0].parent_path(), pages_dir(h.root));
  EXPECT_TRUE(renamed_from[0].filename().string().starts_with(A + ".json.tmp-")) << renamed_from[0];
  EXPECT_TRUE(h.recorded(h.active_path(A)));
}

TEST(MovePage, AConflictCarriesTheCurrentTagAndWritesNothing) {
  TrashHarness h;
  h.page({A});
  const std::string bytes = read_text(h.active_path(A));
  Json args = move_args(A, std::nullopt, 0);
  // This can't match the real tag, so the command must stop before touching the page or creating
  // an order file.
  args["expectedEtag"] = "0000";
  CallOutcome out = h.call("move_page_to_folder", args);
  ASSERT_TRUE(out.is_error("Conflict"));
  EXPECT_EQ(out.value["details"], (Json{{"currentEtag", etag_for_bytes(bytes)}}));
  EXPECT_EQ(read_text(h.active_path(A)), bytes);
  EXPECT_FALSE(fs::exists(page_order_path(h.root)));
}

}  // namespace
}  // namespace velmor
