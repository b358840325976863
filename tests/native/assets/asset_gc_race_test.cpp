// Collections of unused images run beside restores, trashes, saves and imports of the images
// they look at, at a person's pace: no image that a page, a trashed page or a version names at
// any moment leaves the store. The races are in what the files hold, never in what reaches the
// disk: the flushes answer at once, or waiting for a slow disk would take most of the time.
//
// VELMOR_GC_RACE_ROUNDS sets the number of rounds (a short loop by default).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>

#include "assets/asset_gc.h"
#include "assets/image_fixtures.h"
#include "assets/image_import.h"
#include "assets/image_refs.h"
#include "assets/image_upkeep_fixtures.h"
#include "order/restore.h"
#include "order/trash_moves.h"
#include "support/unflushed_file_system.h"
#include "vault/page_store.h"

namespace velmor {
namespace {

using namespace testing;

constexpr const char* kRestored = "7e570000-0000-4000-8000-000000000001";  // in and out of the trash
constexpr const char* kSaved = "7e570000-0000-4000-8000-000000000002";     // fresh imports, then saved
constexpr const char* kReused = "7e570000-0000-4000-8000-000000000003";    // an old image inserted again

int rounds_wanted() {
  const char* text = std::getenv("VELMOR_GC_RACE_ROUNDS");
  int rounds = text ? std::atoi(text) : 0;
  return rounds > 0 ? rounds : 3;
}

void save(AppState& state, const fs::path& root, const std::string& id, Json blocks) {
  PageFile page = sample_page(id, "P", doc_of(std::move(blocks)));
  auto written = write_page_to_disk(state, root, page, std::nullopt);
  ASSERT_TRUE(written) << written.error().message;
}

// The store keeps only a picture that decodes: a small PNG, then the text that makes it its own
// (a decoder stops at the picture's end).
std::string import_bytes(UpkeepHarness& h, const std::string& text) {
  auto meta = import_single_image(h.root, testing::make_png({4, 4}) + text, "png", std::nullopt, h.app);
  EXPECT_TRUE(meta) << meta.error().message;
  return meta ? meta->asset_id : std::string();
}

// The ids named by the pages, the trash and the versions that have no blob in the store.
std::vector<std::string> named_but_gone(UpkeepHarness& h) {
  std::vector<fs::path> files;
  for (const fs::path& dir : {h.pages(), h.trash()})
    for (const auto& name : names_in(dir))
      if (name.ends_with(".json")) files.push_back(dir / name);
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(h.data_dir / "versions", ec))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  std::set<std::string> named;
  for (const fs::path& file : files)
    for (const ImageRef& ref : read_page_image_refs(read_text(file)).refs) named.insert(ref.asset_id);
  std::vector<std::string> gone;
  for (const std::string& id : named)
    if (!fs::exists(h.blobs() / (id + ".png")) || !fs::exists(h.meta() / (id + ".json"))) gone.push_back(id);
  return gone;
}

TEST(GcAssetsRace, NothingNamedLeavesTheStoreWhilePagesAndImagesMove) {
  ScopedUnflushedFiles unflushed;
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  int lost = 0, runs = 0, moved = 0;
  for (int round = 0; round < rounds_wanted(); ++round) {
    UpkeepHarness h;
    AppState& state = *h.state;
    // Other pages, so that a run's first look takes long enough for restores and saves to land in it.
    for (int i = 0; i < 200; ++i)
      write_page_in(h.pages(), fmt::format("0a000000-0000-4000-8000-{:012d}", i), "Other", doc_of(Json::array({paragraph("x")})));
    const std::string restored_image = import_bytes(h, "restored image " + std::to_string(round));
    const std::string reused_image = import_bytes(h, "reused image " + std::to_string(round));
    for (const auto& id : {restored_image, reused_image}) age_file(h.blobs() / (id + ".png"), 30);
    save(state, h.root, kRestored, Json::array({figure(restored_image, "png")}));
    ASSERT_TRUE(trash_page(state, kRestored));
    // Something unnamed and old, so that every run has a move to make.
    std::atomic<bool> done = false;
    std::mt19937 rng(seed + round);
    std::mutex rng_mutex;
    auto pause = [&] {
      int ms;
      {
        std::lock_guard l(rng_mutex);
        ms = std::uniform_int_distribution<int>(0, 6)(rng);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    std::thread collector([&] {
      for (int n = 0; !done; ++n) {
        h.blob(asset_id('f'), "png");
        auto out = h.call("gc_assets", Json{{"graceDays", 0}});
        EXPECT_TRUE(out.resolved) << out.text;
        ++runs;
        moved += static_cast<int>(out.value["removed"].size());
      }
    });
    std::thread restorer([&] {
      for (int i = 0; i < 15; ++i) {
        auto back = restore_page(state, h.root, kRestored);
        ASSERT_TRUE(back) << back.error().message;
        ASSERT_EQ(*back, kRestored);
        pause();
        ASSERT_TRUE(trash_page(state, kRestored));
        pause();
      }
    });
    std::thread saver([&] {
      for (int i = 0; i < 15; ++i) {
        const std::string fresh = import_bytes(h, fmt::format("fresh image {} {}", round, i));
        pause();
        save(state, h.root, kSaved, Json::array({figure(fresh, "png")}));
        pause();
      }
    });
    std::thread reinserter([&] {
      for (int i = 0; i < 15; ++i) {
        save(state, h.root, kReused, Json::array({paragraph("without")}));
        // The image has been unnamed for a long time when it is inserted again.
        age_file(h.blobs() / (reused_image + ".png"), 30);
        pause();
        EXPECT_EQ(import_bytes(h, "reused image " + std::to_string(round)), reused_image);
        pause();
        save(state, h.root, kReused, Json::array({figure(reused_image, "png")}));
        pause();
      }
    });
    restorer.join();
    saver.join();
    reinserter.join();
    done = true;
    collector.join();
    for (const std::string& id : named_but_gone(h)) {
      ++lost;
      const char* what = id == restored_image ? "restored" : id == reused_image ? "inserted again" : "freshly imported";
      ADD_FAILURE() << "round " << round << ": the " << what << " image " << id.substr(0, 12)
                    << " is named but not in the store";
    }
  }
  std::printf("gc race: %d runs, %d moved, %d named images lost\n", runs, moved, lost);
  EXPECT_GT(moved, 0) << "the runs moved nothing: the race was not run";
}

// The same bytes imported again at the moment a collection finds their blob unnamed and old:
// the import answers an image that stays in the store.
TEST(GcAssetsRace, AnImportOfStoredBytesBesideACollectionKeepsTheBlob) {
  ScopedUnflushedFiles unflushed;
  UpkeepHarness h;
  const std::string bytes = "stored long ago";
  const std::string id = import_bytes(h, bytes);
  const fs::path blob = h.blobs() / (id + ".png");
  std::atomic<bool> done = false;
  std::atomic<int> runs = 0, moved = 0;
  std::thread collector([&] {
    GcOptions options;
    while (!done) {
      auto out = gc_assets(*h.state, options);
      EXPECT_TRUE(out) << out.error().message;
      if (out) moved += static_cast<int>(out->removed.size());
      ++runs;
    }
  });
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pause(0, 400);
  int lost = 0;
  for (int i = 0; i < 400 && lost < 5; ++i) {
    if (fs::exists(blob)) age_file(blob, 30);  // unnamed for a month, as far as the collection can tell
    std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
    EXPECT_EQ(import_bytes(h, bytes), id);
    // Until a run that started after the import has ended.
    const int seen = runs;
    while (runs < seen + 2) std::this_thread::yield();
    if (!fs::exists(blob)) ++lost;
  }
  done = true;
  collector.join();
  EXPECT_EQ(lost, 0) << "imports answered with an image the collection then moved";
  EXPECT_GT(moved.load(), 0) << "no run took the unnamed blob: the race was not run";
}

}  // namespace
}  // namespace velmor
