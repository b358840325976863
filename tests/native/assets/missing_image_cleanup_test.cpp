// The missing-image cleanup through its command: which figures go, which stay, what is written
// (once, with a version of what the page held) and what is left alone.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "assets/image_upkeep_fixtures.h"
#include "vault/page_versions.h"

namespace velmor {
namespace {

using namespace testing;

// Runs cleanup_missing_images on small vaults and looks at the result from three sides: the counts
// it returns, the page files, and the versions kept on disk for a page. blocks_of reads a page
// back for this and leaves out its first block, the title line that doc_of puts there, so it must
// not be used on a page with empty content. The cleanup rewrites pages, so a table row gets a
// vault of its own. Whether a missing blob is removed at once or counted as pending depends on the
// sync state set before the call.
std::vector<Json> blocks_of(const fs::path& path) {
  PageFile page = read_page_file(read_text(path));
  std::vector<Json> out(page.content["content"].begin() + 1, page.content["content"].end());
  return out;
}

TEST(CleanupMissingImages, RemovesWhatCannotBeShownAndKeepsTheRest) {
  UpkeepHarness h;
  const std::string a = asset_id('a'), b = asset_id('b'), c = asset_id('c');
  h.blob(a, "jpg");
  h.blob(b, "bmp");
  // Spelled JPEG while the blob is a .jpg: the figure counts as present and must stay exactly as
  // written, extension and caption included.
  Json good = figure(Json{{"assetId", a}, {"ext", "JPEG"}, {"caption", "kept"}});
  struct Case {
    const char* name;
    Json blocks;
    std::uint32_t removed;
    std::vector<Json> left;
  };
  Json cell_with_broken{{"type", "tableCell"}, {"content", Json::array({figure(c, "png"), paragraph("cell")})}};
  // Its only child goes, and the expected result keeps the list item with an empty content array
  // rather than removing it.
  Json item_with_broken{{"type", "listItem"}, {"content", Json::array({figure(c, "png")})}};
  // The bmp goes although its file exists, as that extension cannot be shown. A figure inside
  // attributes stays, even though the health scan reports it.
  const std::vector<Case> cases = {
      {"three adjacent", Json::array({figure(c, "png"), figure(c, "gif"), figure(c, "webp"), paragraph("after")}), 3, {paragraph("after")}},
      {"two broken, one good", Json::array({figure(c, "png"), good, Json{{"type", "imageFigure"}}}), 2, {good}},
      {"bmp even with a file", Json::array({figure(b, "bmp"), paragraph("x")}), 1, {paragraph("x")}},
      {"nested", Json::array({Json{{"type", "table"}, {"content", Json::array({cell_with_broken})}},
                              Json{{"type", "bulletList"}, {"content", Json::array({item_with_broken})}}}),
       2,
       {Json{{"type", "table"}, {"content", Json::array({Json{{"type", "tableCell"}, {"content", Json::array({paragraph("cell")})}}})}},
        Json{{"type", "bulletList"}, {"content", Json::array({Json{{"type", "listItem"}, {"content", Json::array()}}})}}}},
      {"in attributes: not followed", Json::array({Json{{"type", "paragraph"}, {"attrs", Json{{"f", figure(c, "png")}}}}}), 0,
       {Json{{"type", "paragraph"}, {"attrs", Json{{"f", figure(c, "png")}}}}}},
  };
  for (const auto& k : cases) {
    UpkeepHarness v;
    v.blob(a, "jpg");
    v.blob(b, "bmp");
    fs::path path = write_page_in(v.pages(), kPageA, "P", doc_of(k.blocks));
    auto out = v.call("cleanup_missing_images");
    ASSERT_TRUE(out.resolved) << k.name << out.text;
    EXPECT_EQ(out.value["imagesRemoved"], k.removed) << k.name;
    EXPECT_EQ(out.value["pagesUpdated"], k.removed ? 1 : 0) << k.name;
    EXPECT_EQ(blocks_of(path), k.left) << k.name;
    auto versions = list_page_versions_from_disk(v.data_dir, kPageA);
    ASSERT_TRUE(versions.ok());
    EXPECT_EQ(versions->size(), k.removed ? 1u : 0u) << k.name << ": one write, one version of the old figures";
  }
}

TEST(CleanupMissingImages, LeavesUntouchedPagesAndTheTrashAlone) {
  UpkeepHarness h;
  const std::string a = asset_id('a'), c = asset_id('c');
  h.blob(a, "png");
  fs::path clean = write_page_in(h.pages(), kPageB, "Clean", doc_of(Json::array({figure(a, "png")})));
  write_page_in(h.pages(), kPageC, "Broken C", doc_of(Json::array({figure(c, "png")})));
  // Both copies are counted, so with the one on page C three images are removed from two pages;
  // the health scan would make these two a single issue.
  write_page_in(h.pages(), kPageA, "Broken A", doc_of(Json::array({figure(c, "png"), figure(c, "png")})));
  fs::path trashed = write_page_in(h.trash(), "3d0a8f51-4e6a-4b12-8d9e-4f5a6b7c8d9e", "T", doc_of(Json::array({figure(c, "png")})));
  write_text(h.pages() / "damaged.json", "{");
  // Set three days back so that a rewrite, even of the same bytes, would show in the modification
  // time.
  age_file(clean, 3);
  const auto clean_time = mtime_of(clean);
  const std::string trashed_bytes = read_text(trashed);
  ::testing::internal::CaptureStderr();
  auto out = h.call("cleanup_missing_images");
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(out.resolved) << out.text;
  EXPECT_EQ(out.text, fmt::format(R"({{"pagesUpdated":2,"imagesRemoved":3,"pageIds":["{}","{}"],"imagesPending":0}})", kPageA, kPageC));
  EXPECT_EQ(mtime_of(clean), clean_time);
  EXPECT_TRUE(list_page_versions_from_disk(h.data_dir, kPageB)->empty());
  EXPECT_EQ(read_text(trashed), trashed_bytes);
  EXPECT_NE(log.find("[vault] Skipping invalid page JSON at"), std::string::npos) << log;
  // A second run finds nothing.
  auto again = h.call("cleanup_missing_images");
  EXPECT_EQ(again.value["pagesUpdated"], 0);
  EXPECT_EQ(again.value["pageIds"], Json::array());
}

TEST(CleanupMissingImages, NeverWritesACopyOverThePageItNames) {
  UpkeepHarness h;
  fs::path page = write_page_in(h.pages(), kPageA, "Real", doc_of(Json::array({paragraph("the real text")})));
  // The copy holds kPageA as its id but lies under another file name. Saving it by its id would
  // replace the real page's text, so the cleanup leaves both files alone, broken figure included.
  fs::path copy = write_page_in(h.pages(), kPageA, "Copy", doc_of(Json::array({figure(asset_id('c'), "png")})),
                                std::string(kPageA) + "-conflict-1700000000000.json");
  const std::string page_bytes = read_text(page), copy_bytes = read_text(copy);
  auto out = h.call("cleanup_missing_images");
  ASSERT_TRUE(out.resolved) << out.text;
  EXPECT_EQ(out.value["pagesUpdated"], 0);
  EXPECT_EQ(read_text(page), page_bytes);
  EXPECT_EQ(read_text(copy), copy_bytes);
}

TEST(CleanupMissingImages, AsksBeforeRemovingImagesSyncMayStillBring) {
  // Sync on, or sync off with the local fallback in use: in both states a missing file may still
  // arrive.
  for (auto [enabled, fallback] : {std::pair{true, false}, std::pair{false, true}}) {
    UpkeepHarness h;
    h.set_sync(enabled, fallback);
    const std::string c = asset_id('c');
    fs::path path = write_page_in(h.pages(), kPageA, "P", doc_of(Json::array({figure(c, "png"), figure(c, "bmp")})));
    auto first = h.call("cleanup_missing_images");
    ASSERT_TRUE(first.resolved) << first.text;
    EXPECT_EQ(first.value["imagesRemoved"], 1);  // the bmp can never be shown
    EXPECT_EQ(first.value["imagesPending"], 1);
    EXPECT_EQ(blocks_of(path), std::vector<Json>{figure(c, "png")});
    // removePending is the caller's consent; the same png that was held back now counts as
    // removed.
    auto confirmed = h.call("cleanup_missing_images", Json{{"removePending", true}});
    EXPECT_EQ(confirmed.value["imagesRemoved"], 1);
    EXPECT_TRUE(blocks_of(path).empty());
  }
}

TEST(CleanupMissingImages, FailsWithoutAPagesDirectory) {
  UpkeepHarness h;
  // The health scan returns an empty list for a missing pages folder; the cleanup reports an error
  // instead.
  fs::remove_all(h.pages());
  auto out = h.call("cleanup_missing_images");
  EXPECT_TRUE(out.is_error("IoError")) << out.text;
  EXPECT_TRUE(out.message().starts_with("Read pages directory for cleanup: ")) << out.message();
}

}  // namespace
}  // namespace velmor
