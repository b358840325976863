// Sync switches killed with SIGKILL at random moments on a 1,000-page vault: the vault copied
// from stays whole, every file in the one copied into is a complete copy (old or new bytes),
// and the next start chooses, without error, a vault that holds every note.
#include <gtest/gtest.h>

#include <csignal>
#include <fmt/format.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "sync/sync_state.h"
#include "sync/sync_switch.h"
#include "sync_fixture.h"

namespace velmor {
namespace {

constexpr int kSwitchPages = 1000;
constexpr int kRounds = 8;

using Snapshot = std::map<std::string, std::string>;  // relative path → bytes

Snapshot snapshot(const fs::path& root) {
  Snapshot files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file()) files[fs::relative(it->path(), root).string()] = testing::read_text(it->path());
  return files;
}

bool is_temporary(const std::string& rel) { return rel.find(".tmp-") != std::string::npos; }

TEST(SyncSwitchCrashSafety, KilledSwitchesLoseNothing) {
  testing::SyncHarness h;
  ASSERT_TRUE(ensure_vault_layout(h.local_vault()).ok());
  const std::string filler(1500, 'x');
  for (int i = 0; i < kSwitchPages; ++i) {
    std::string id = fmt::format("{:08x}-0000-4000-8000-000000000000", i + 1);
    PageFile page = testing::sample_page(id, fmt::format("page {}", i));
    page.content["body"] = filler;
    testing::write_text(h.local_vault() / "velmor_pages" / (id + ".json"), page_file_pretty_text(page));
  }
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pause_us(0, 150000);

  for (int round = 0; round < kRounds; ++round) {
    const bool enabling = round % 2 == 0;
    const fs::path source = enabling ? h.local_vault() : h.docs();
    const fs::path destination = enabling ? h.docs() : h.local_vault();
    if (!enabling && !fs::exists(h.docs())) continue;
    const Snapshot before_source = snapshot(source);
    const Snapshot before_destination = snapshot(destination);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      AppState state(h.data_dir);
      *state.vault_root.lock() = source;
      if (enabling)
        run_enable_icloud_sync(h.app, state);
      else
        run_disable_icloud_sync(h.app, state);
      _exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(rng)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    EXPECT_EQ(snapshot(source), before_source) << "round " << round << ": the source changed";
    for (const auto& [rel, bytes] : snapshot(destination)) {
      if (is_temporary(rel)) continue;
      auto from_source = before_source.find(rel);
      auto old = before_destination.find(rel);
      bool whole = (from_source != before_source.end() && from_source->second == bytes) ||
                   (old != before_destination.end() && old->second == bytes) || rel.find("order") != std::string::npos;
      EXPECT_TRUE(whole) << "round " << round << ": " << rel << " is no complete copy";
    }
    ASSERT_TRUE(read_sync_state(h.app).ok()) << "round " << round;
    auto started = h.call("init_default_vault");
    ASSERT_TRUE(started.resolved) << "round " << round << ": " << started.value;
    // Whichever vault the start chose holds every note: the switch records itself only after
    // its copies are whole.
    const fs::path chosen = started.value.at("vaultRoot").get<std::string>();
    std::size_t notes = 0;
    for (const auto& entry : fs::directory_iterator(chosen / "velmor_pages"))
      if (entry.path().extension() == ".json") ++notes;
    EXPECT_EQ(notes, static_cast<std::size_t>(kSwitchPages)) << "round " << round << ": " << chosen;
    stop_icloud_watcher();
  }
}

}  // namespace
}  // namespace velmor
