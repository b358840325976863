// The missing-image cleanup and the collection of unused images killed with SIGKILL at random
// moments, each run by a child process: afterwards every page file parses, no image that a
// page, a trashed page or a page version names has left the blob directory, and no image's
// record is left in the store without its blob. Then the next
// start's upkeep runs to its end and the same must still hold.
//
// VELMOR_IMAGE_CRASH_ROUNDS sets the number of kills (a short loop by default).
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "assets/asset_meta.h"
#include "assets/image_fixtures.h"
#include "assets/image_refs.h"
#include "sync/startup_upkeep.h"
#include "upkeep/crash_child.h"
#include "vault/page_file.h"
#include "vault/page_versions.h"
#include "vault/vault_paths.h"
#include "vault/vault_test_util.h"

namespace velmor {
namespace {

using testing::ChildCommands;
using testing::in_child;

std::string image_id(int n) { return fmt::format("{:064x}", n + 1); }
Json figure(int n) { return Json{{"type", "imageFigure"}, {"attrs", {{"assetId", image_id(n)}, {"ext", "png"}}}}; }

constexpr int kPages = 24;
constexpr int kImages = 60;

// Pages naming images 0..47 (every fourth one has no blob), 12 blobs nothing names, all old.
void make_vault(const fs::path& data, const fs::path& root) {
  fs::remove_all(data);
  ASSERT_TRUE(ensure_vault_layout(root).ok());
  const fs::path blobs = root / ".app" / "assets" / "blobs";
  const fs::path meta = root / ".app" / "assets" / "meta";
  fs::create_directories(blobs);
  fs::create_directories(meta);
  for (int i = 0; i < kPages; ++i) {
    const std::string id = fmt::format("5a7e0c3d-0000-4000-8000-{:012d}", i);
    Json content = testing::doc_with_text("P");
    content["content"].push_back(figure(2 * i));
    content["content"].push_back(figure(2 * i + 1));
    const fs::path dir = i % 6 == 5 ? trash_dir(root) : pages_dir(root);
    fs::create_directories(dir);
    testing::write_text(dir / (id + ".json"), page_file_pretty_text(testing::sample_page(id, "P", content)));
  }
  const struct timespec old[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
  static const std::string picture = testing::make_png({4, 4});  // the scan checks that it decodes
  for (int n = 0; n < kImages; ++n) {
    if (n < 48 && n % 4 == 3) continue;
    const fs::path blob = blobs / (image_id(n) + ".png");
    testing::write_text(blob, picture);
    ::utimensat(AT_FDCWD, blob.c_str(), old, 0);
    const AssetMeta record{image_id(n), "png", "image/png", picture.size(), 4u, 4u, "2020-09-13T12:26:40+00:00",
                           std::nullopt, blob.string()};
    testing::write_text(meta / (image_id(n) + ".json"), asset_meta_file_text(record));
  }
}

// Problems with the disk: pages that do not parse, named images whose blob is gone.
std::vector<std::string> check(const fs::path& data, const fs::path& root, const std::set<std::string>& stored_at_start) {
  std::vector<std::string> problems;
  std::vector<fs::path> files;
  for (const fs::path& dir : {pages_dir(root), trash_dir(root)})
    for (const auto& name : testing::names_in(dir))
      if (name.ends_with(".json")) files.push_back(dir / name);
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(data / "versions", ec))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  std::set<std::string> named;
  for (const fs::path& file : files) {
    PageImageRefs refs = read_page_image_refs(testing::read_text(file));
    if (!refs.parsed) {
      problems.push_back(fmt::format("{} does not parse: {}", file.string(), refs.parse_error));
      continue;
    }
    for (const ImageRef& ref : refs.refs) named.insert(ref.asset_id);
  }
  for (const std::string& id : named)
    if (stored_at_start.contains(id) && !fs::exists(root / ".app" / "assets" / "blobs" / (id + ".png")))
      problems.push_back(fmt::format("image {} is named but its blob is gone", id.substr(56)));
  // A record never outlives its blob in the store: the collection moves it first.
  for (const auto& name : testing::names_in(root / ".app" / "assets" / "meta")) {
    const std::string id = name.substr(0, 64);
    if (stored_at_start.contains(id) && !fs::exists(root / ".app" / "assets" / "blobs" / (id + ".png")))
      problems.push_back(fmt::format("the record of image {} stayed without its blob", id.substr(56)));
  }
  return problems;
}

int rounds_wanted() {
  const char* text = std::getenv("VELMOR_IMAGE_CRASH_ROUNDS");
  int rounds = text ? std::atoi(text) : 0;
  return rounds > 0 ? rounds : 16;
}

TEST(ImageUpkeepCrashSafety, KilledCleanupAndCollectionKeepEveryNamedImage) {
  testing::TempDir t;
  const fs::path data = t.path() / "data";
  const fs::path root = data / "vault";
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pause_us(0, 15000);
  std::vector<std::string> problems;
  int killed = 0;
  for (int round = 0; round < rounds_wanted() && problems.size() < 20; ++round) {
    make_vault(data, root);
    std::set<std::string> stored;
    for (const auto& name : testing::names_in(root / ".app" / "assets" / "blobs")) stored.insert(name.substr(0, 64));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ChildCommands commands(data, root);
      for (;;) {  // cleanup, then collection, until killed
        commands.call("cleanup_missing_images", Json{{"removePending", true}});
        commands.call("gc_assets", Json{{"graceDays", 0}});
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the child ended by itself with " << WEXITSTATUS(status);
    ++killed;
    for (auto& p : check(data, root, stored)) problems.push_back(fmt::format("round {}, after the kill: {}", round, p));
    ASSERT_TRUE(in_child([&] {
      testing::FakeAppHandle app(data);
      AppState state(data);
      run_local_startup_upkeep(app, state, root);
    })) << "round " << round << ": the upkeep failed";
    for (auto& p : check(data, root, stored)) problems.push_back(fmt::format("round {}, after the upkeep: {}", round, p));
    // A start after the kill finds the vault whole: the commands run to their end.
    ASSERT_TRUE(in_child([&] {
      ChildCommands commands(data, root);
      commands.call("cleanup_missing_images", Json{{"removePending", true}});
      commands.call("gc_assets", Json{{"graceDays", 0}});
      Json scan = commands.call("scan_image_health", Json::object());
      if (!scan.empty()) _exit(5);
    })) << "round " << round << ": the next run did not finish clean";
    for (auto& p : check(data, root, stored)) problems.push_back(fmt::format("round {}, after the next run: {}", round, p));
  }
  std::printf("image upkeep crash loop: %d kills, %zu problems\n", killed, problems.size());
  for (const auto& p : problems) ADD_FAILURE() << p;
}

}  // namespace
}  // namespace velmor
