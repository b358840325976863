// The collection of unused images through its command: what names an image (pages, the trash,
// versions, in any id form or extension), what is never moved (young blobs, imports in
// progress) and the runs that move nothing because they cannot be sure.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "assets/image_fixtures.h"
#include "assets/image_upkeep_fixtures.h"
#include "vault/page_versions.h"

namespace velmor {
namespace {

using namespace testing;

std::vector<std::string> ids_of(const Json& list) {
  std::vector<std::string> out;
  for (const Json& id : list) out.push_back(id.get<std::string>().substr(0, 1));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(GcAssets, MovesOnlyWhatNothingNames) {
  UpkeepHarness h;
  // a: a page's; b: the trash's; c: a version's; d: padded upper-case id; e: other extension;
  // f: nothing names it; g: nothing names it either, but it is young; h: an import's temporary.
  for (char id : std::string("abcdef")) h.blob(asset_id(id), "png");
  h.blob(asset_id('g'), "png", /*age_days=*/1);
  h.blob(asset_id('h'), "png.tmp-1234", 30, false);
  write_page_in(h.pages(), kPageA, "P", doc_of(Json::array({figure(asset_id('a'), "png"),
                                                            figure(" " + std::string(64, 'D') + " ", "png"),
                                                            figure(asset_id('e'), "jpg")})));
  write_page_in(h.trash(), kPageB, "T", doc_of(Json::array({figure(asset_id('b'), "png")})));
  snapshot_page_version_best_effort(h.data_dir, kPageC,
                                    page_file_pretty_text(sample_page(kPageC, "V", doc_of(Json::array({figure(asset_id('c'), "png")})))));
  fs::create_directories(h.previews());
  write_text(h.previews() / (asset_id('a') + ".webp"), "p");
  write_text(h.previews() / (asset_id('f') + ".webp"), "p");
  write_text(h.previews() / (asset_id('z') + ".webp"), "p");  // blob long gone
  for (const auto& name : {asset_id('a'), asset_id('f'), asset_id('z')}) age_file(h.previews() / (name + ".webp"), 30);
  write_text(h.meta() / (asset_id('y') + ".json"), "{}");  // a record without its blob

  auto dry = h.call("gc_assets", Json{{"dryRun", true}, {"includeTrash", false}});
  ASSERT_TRUE(dry.resolved) << dry.text;
  EXPECT_EQ(ids_of(dry.value["orphaned"]), std::vector<std::string>{"f"});
  EXPECT_EQ(dry.value["removed"], Json::array());
  EXPECT_EQ(dry.value["dryRun"], true);
  EXPECT_TRUE(names_in(h.orphans()).empty());
  EXPECT_TRUE(fs::exists(h.previews() / (asset_id('z') + ".webp")));

  const auto before = mtime_of(h.blobs() / (asset_id('f') + ".png"));
  auto real = h.call("gc_assets", Json{{"includeTrash", false}});
  ASSERT_TRUE(real.resolved) << real.text;
  EXPECT_EQ(real.text, fmt::format(R"({{"orphaned":["{0}"],"removed":["{0}"],"dryRun":false,"stoppedBy":null}})", asset_id('f')));
  EXPECT_EQ(names_in(h.orphans()), (std::vector<std::string>{asset_id('f') + ".json", asset_id('f') + ".png"}));
  EXPECT_GT(mtime_of(h.orphans() / (asset_id('f') + ".png")), before) << "the 30 days count from the quarantine";
  for (char id : std::string("abcdeg")) EXPECT_TRUE(fs::exists(h.blobs() / (asset_id(id) + ".png"))) << id;
  EXPECT_TRUE(fs::exists(h.blobs() / (asset_id('h') + ".png.tmp-1234")));
  EXPECT_TRUE(fs::exists(h.meta() / (asset_id('y') + ".json")));
  EXPECT_EQ(names_in(h.previews()), std::vector<std::string>{asset_id('a') + ".webp"});

  auto second = h.call("gc_assets");
  EXPECT_EQ(second.value["orphaned"], Json::array()) << second.text;
  EXPECT_EQ(second.value["removed"], Json::array());
}

TEST(GcAssets, GraceDaysDecideWhatIsYoung) {
  // Whatever the grace, an image stored within the last day stays: an editor may hold it in a
  // page not yet saved.
  for (auto [grace, age, moved] : {std::tuple{0, 0, false}, std::tuple{0, 2, true}, std::tuple{7, 6, false},
                                   std::tuple{7, 8, true}, std::tuple{365, 30, false}}) {
    UpkeepHarness h;
    h.blob(asset_id('f'), "png", age);
    auto out = h.call("gc_assets", Json{{"graceDays", grace}});
    ASSERT_TRUE(out.resolved) << out.text;
    EXPECT_EQ(out.value["removed"].size(), moved ? 1u : 0u) << grace << " " << age;
  }
}

TEST(GcAssets, MovesNothingWhenItCannotBeSureWhatIsNamed) {
  struct Case {
    const char* name;
    std::function<void(UpkeepHarness&)> arrange;
    std::string stopped_by;  // the start of the reason
  };
  const std::vector<Case> cases = {
      {"damaged page", [](UpkeepHarness& h) { write_text(h.pages() / (std::string(kPageB) + ".json"), "{\"id\":"); },
       "Could not read " },
      {"damaged trashed page", [](UpkeepHarness& h) { write_text(h.trash() / (std::string(kPageB) + ".json"), "[]"); },
       "Could not read "},
      {"damaged version",
       [](UpkeepHarness& h) {
         fs::create_directories(h.data_dir / "versions" / kPageB);
         write_text(h.data_dir / "versions" / kPageB / "1-x.json", "nope");
       },
       "Could not read "},
      {"sync placeholder", [](UpkeepHarness& h) { write_text(h.pages() / ("." + std::string(kPageB) + ".json.icloud"), ""); },
       "A page is still arriving through sync: "},
      {"version folder of unknown type",
       [](UpkeepHarness& h) {
         fs::create_directories(h.data_dir / "versions");
         fs::create_directory_symlink(kPageB, h.data_dir / "versions" / kPageB);  // a loop: no type to read
       },
       "Could not read "},
      {"pages folder missing", [](UpkeepHarness& h) { fs::remove_all(h.pages()); }, "The pages folder is missing: "},
      {"sync on", [](UpkeepHarness& h) { h.set_sync(true); }, "Sync is on"},
      {"local fall-back", [](UpkeepHarness& h) { h.set_sync(false, true); }, "Sync is on"},
  };
  for (const auto& c : cases) {
    UpkeepHarness h;
    h.blob(asset_id('f'), "png");
    fs::create_directories(h.previews());
    write_text(h.previews() / (asset_id('f') + ".webp"), "p");
    age_file(h.previews() / (asset_id('f') + ".webp"), 30);
    write_page_in(h.pages(), kPageA, "P", doc_of(Json::array()));
    c.arrange(h);
    auto out = h.call("gc_assets");
    ASSERT_TRUE(out.resolved) << c.name << out.text;
    EXPECT_EQ(ids_of(out.value["orphaned"]), std::vector<std::string>{"f"}) << c.name;
    EXPECT_EQ(out.value["removed"], Json::array()) << c.name;
    ASSERT_TRUE(out.value["stoppedBy"].is_string()) << c.name;
    EXPECT_TRUE(out.value["stoppedBy"].get<std::string>().starts_with(c.stopped_by)) << c.name << out.text;
    EXPECT_TRUE(fs::exists(h.blobs() / (asset_id('f') + ".png"))) << c.name;
    EXPECT_TRUE(fs::exists(h.previews() / (asset_id('f') + ".webp"))) << c.name;
    EXPECT_TRUE(names_in(h.orphans()).empty()) << c.name;
  }
}

Json bytes_argument(std::string_view bytes) {
  Json out = Json::array();
  for (unsigned char c : bytes) out.push_back(c);
  return out;
}

// An import not yet named by a saved page is still named by the editor that asked for it; an
// image inserted again after long unnamed gets its grace again.
TEST(GcAssets, AnImportKeepsItsImageUntilThePageNamingItIsSaved) {
  struct Case {
    const char* name;
    bool stored_long_ago;
    int grace_days;
  };
  for (const Case& c : {Case{"fresh import, no grace", false, 0}, Case{"old image imported again", true, 7}}) {
    UpkeepHarness h;
    const Json args{{"bytes", bytes_argument(testing::make_png({4, 4}) + "image bytes")}, {"mime", "image/png"}};
    auto first = h.call("write_image_bytes", args);
    ASSERT_TRUE(first.resolved) << first.text;
    const std::string id = first.value["assetId"];
    if (c.stored_long_ago) {
      age_file(h.blobs() / (id + ".png"), 30);
      ASSERT_TRUE(h.call("write_image_bytes", args).resolved);
    }
    auto out = h.call("gc_assets", Json{{"graceDays", c.grace_days}});
    ASSERT_TRUE(out.resolved) << out.text;
    EXPECT_EQ(out.value["removed"], Json::array()) << c.name;
    write_page_in(h.pages(), kPageA, "P", doc_of(Json::array({figure(id, "png")})));
    EXPECT_TRUE(fs::exists(h.blobs() / (id + ".png"))) << c.name;
    EXPECT_TRUE(fs::exists(h.meta() / (id + ".json"))) << c.name;
  }
}

// A blob and its record leave the store together, also when a run was killed between the two
// moves, or when the blob cannot be moved.
TEST(GcAssets, ABlobAndItsRecordLeaveTogether) {
  struct Case {
    const char* name;
    std::function<void(UpkeepHarness&, const std::string& id)> arrange;
    bool in_quarantine;  // both end there, or both stay in the store
  };
  const std::vector<Case> cases = {
      {"record left behind by a kill",
       [](UpkeepHarness& h, const std::string& id) {
         fs::create_directories(h.orphans());
         fs::rename(h.blobs() / (id + ".png"), h.orphans() / (id + ".png"));
       },
       true},
      {"blob left behind by a kill",
       [](UpkeepHarness& h, const std::string& id) {
         fs::create_directories(h.orphans());
         fs::rename(h.meta() / (id + ".json"), h.orphans() / (id + ".json"));
       },
       true},
      {"blob that cannot be moved",
       [](UpkeepHarness& h, const std::string& id) {
         fs::create_directories(h.orphans() / (id + ".png") / "in the way");
       },
       false},
  };
  for (const Case& c : cases) {
    UpkeepHarness h;
    const std::string id = asset_id('f');
    h.blob(id, "png");
    c.arrange(h, id);
    auto out = h.call("gc_assets");
    ASSERT_TRUE(out.resolved) << c.name << out.text;
    EXPECT_EQ(fs::exists(h.meta() / (id + ".json")), !c.in_quarantine) << c.name;
    EXPECT_EQ(fs::exists(h.orphans() / (id + ".json")), c.in_quarantine) << c.name;
    EXPECT_EQ(fs::is_regular_file(h.blobs() / (id + ".png")), !c.in_quarantine) << c.name;
    EXPECT_EQ(fs::is_regular_file(h.orphans() / (id + ".png")), c.in_quarantine) << c.name;
  }
}

TEST(GcAssets, OwnTemporaryPageFilesAreNoPlaceholders) {
  UpkeepHarness h;
  h.blob(asset_id('f'), "png");
  write_text(h.pages() / (std::string(kPageA) + ".json.tmp-0a1b"), "{");
  auto out = h.call("gc_assets");
  EXPECT_EQ(out.value["removed"].size(), 1u) << out.text;
}

}  // namespace
}  // namespace velmor
