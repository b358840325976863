/*
 * Exercises change watching in four layers: the path filters as plain functions, the record of
 * recent local writes under made-up times, the event core on a clock moved by hand, and last the
 * running watcher over a real folder tree. An event passes the filters, is checked against the
 * recent writes held in the shared state, and comes out as a payload the harness collects. Copies
 * that look like conflicts take another way: they wait in a batch until flush_if_due finds them
 * settled.
 */
#include <gtest/gtest.h>

#include "sync/recent_writes.h"
#include "sync_fixture.h"

namespace velmor {
namespace {

using namespace std::chrono_literals;
using testing::kPageA;
using testing::SyncHarness;

const fs::path kRoot = "/v";
const std::string kNote = std::string(kPageA) + ".json";

// The inputs lie under /x and the root is /v, so a right answer can only come from the last two
// components put under the root. A note in /x/trash therefore becomes /v/.app/trash plus its name,
// with the .app level added.
TEST(WatcherFilters, DecideByTheLastTwoComponents) {
  // Tracking and emitting are independent answers: a note gets both, a numbered copy is only
  // tracked, a note in the trash is only emitted. The normalized path is compared only where emit
  // is true, so the other rows leave it empty.
  struct Case {
    fs::path path;
    bool track;
    bool emit;
    fs::path normalized;
  };
  // The byte 0xFF cannot occur in UTF-8, and a name holding it has to pass neither filter, even
  // though it ends in .json.
  const Case cases[] = {
      {"/x/velmor_pages/" + kNote, true, true, kRoot / "velmor_pages" / kNote},
      {"/x/velmor_pages/" + std::string(kPageA) + " 2.json", true, false, {}},
      {"/x/velmor_pages/" + kNote + ".tmp-1234", false, false, {}},
      {"/x/velmor_pages/notes.txt", false, false, {}},
      {"/x/velmor_pages/.json", true, false, {}},
      {"/x/.app/page-order.json", true, true, kRoot / ".app/page-order.json"},
      {"/x/.app/trash-order.json", true, true, kRoot / ".app/trash-order.json"},
      {"/x/.app/Page-Order (conflict).json", true, false, {}},
      {"/x/.app/page-order.json.tmp-1", false, false, {}},
      {"/x/.app/settings.json", false, false, {}},
      {"/x/trash/" + kNote, false, true, kRoot / ".app/trash" / kNote},
      {"/x/trash_folders/" + kNote, false, true, kRoot / ".app/trash_folders" / kNote},
      {"/x/folders/" + kNote, false, false, {}},
      {"/x/velmor_pages/\xFF.json", false, false, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(should_track_conflict_path(c.path), c.track) << c.path;
    EXPECT_EQ(should_emit_sync_update(c.path), c.emit) << c.path;
    if (c.emit) {
      EXPECT_EQ(normalize_sync_update_path(kRoot, c.path), c.normalized) << c.path;
    }
  }
  // Case does not matter, but the whole stem and the extension do: "trash-orde.json" is one letter
  // short and "page-order" has no extension.
  for (auto [name, ok] : std::vector<std::pair<std::string, bool>>{{"page-order.json", true},
                                                                    {"PAGE-ORDER 2.JSON", true},
                                                                    {"trash-order.json", true},
                                                                    {"page-order", false},
                                                                    {"trash-orde.json", false},
                                                                    {"order.json", false}})
    EXPECT_EQ(is_order_file_conflict_candidate_name(name), ok) << name;
}

TEST(RecentWrites, CountAsEchoesForFifteenSecondsAndLiveThirty) {
  Guarded<RecentVaultWrites> writes;
  // All times are offsets from this arbitrary point, so the limits are crossed without waiting.
  auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  fs::path note = kRoot / "velmor_pages" / kNote;
  record_recent_vault_write(writes, note, t0);
  EXPECT_TRUE(is_recent_local_write(writes, note, t0 + 3s));
  EXPECT_TRUE(is_recent_local_write(writes, note, t0 - 1s)) << "ages are never negative";
  EXPECT_FALSE(is_recent_local_write(writes, note, t0 + 16s));
  EXPECT_TRUE(writes.lock()->contains(note)) << "29 seconds old: kept, no longer an echo";
  EXPECT_FALSE(is_recent_local_write(writes, note, t0 + 29s));
  EXPECT_TRUE(writes.lock()->contains(note));
  // The age is exactly 30 seconds here, so the limit itself already counts as expired.
  record_recent_vault_write(writes, kRoot / "other", t0 + 30s);
  EXPECT_FALSE(writes.lock()->contains(note)) << "30 seconds old: dropped by the next record";

  // A later record of the same path survives the expiry of the earlier one.
  record_recent_vault_write(writes, note, t0 + 31s);
  // At t0 + 62 s the first record is 31 s old and past keeping, while this one is 12 s old and
  // still an echo. Expiring the first must not take the path's newer time with it.
  record_recent_vault_write(writes, note, t0 + 50s);
  EXPECT_TRUE(is_recent_local_write(writes, note, t0 + 62s));
  clear_recent_vault_write(writes, note);
  EXPECT_FALSE(is_recent_local_write(writes, note, t0 + 62s));
  EXPECT_FALSE(is_recent_local_write(writes, kRoot / ".app/page-order.json", t0 + 62s));
  // The same question is asked before and after recording, at age zero, to show that a record
  // makes no difference for an order file.
  record_recent_vault_write(writes, kRoot / ".app/page-order.json", t0 + 62s);
  EXPECT_FALSE(is_recent_local_write(writes, kRoot / ".app/page-order.json", t0 + 62s)) << "order files never";
}

TEST(RecentWrites, ExpireFromTheFrontOfTheQueue) {
  Guarded<RecentVaultWrites> writes;
  auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  // The times run from t0 to t0 + 9.99 s, all within 30 seconds of each other, so nothing expires
  // while the queue fills.
  for (int i = 0; i < 1000; ++i) record_recent_vault_write(writes, kRoot / std::to_string(i), t0 + i * 10ms);
  EXPECT_EQ(writes.lock()->by_time.size(), 1000u);
  record_recent_vault_write(writes, kRoot / "late", t0 + 35s);
  auto map = writes.lock();
  // At t0 + 35 s the cut is at t0 + 5 s, which is record 500. Records 0 to 500 go, 501 to 999
  // stay, and "late" makes 499 + 1 = 500. Map and queue must shrink together.
  EXPECT_EQ(map->size(), 500u) << "everything recorded at t0 + 5 s or before is gone";
  EXPECT_EQ(map->by_time.size(), 500u);
  EXPECT_EQ(map->by_time.front().second, kRoot / "501");
}

// A watcher core without its thread. The base class is constructed first, so app and state exist
// when core is built from them.
struct CoreHarness : SyncHarness {
  CoreHarness() : core(app, *state, docs()) {
    fs::create_directories(docs() / "velmor_pages");
    fs::create_directories(docs() / ".app");
  }
  // Stamps the event with the harness's clock, so time passes for the core only when a test
  // advances it.
  void see(ChangeKind kind, const fs::path& path) { core.on_event(ChangeEvent{kind, {path}}, clock->now()); }
  WatcherCore core;
};

TEST(WatcherCore, ReportsOutsideChangesAndDropsItsOwnWrites) {
  CoreHarness h;
  fs::path note = h.docs() / "velmor_pages" / kNote;
  testing::write_text(note, "{}");
  record_recent_vault_write(h.state->recent_vault_writes, note, h.clock->now());
  h.clock->advance(3s);
  h.see(ChangeKind::Modify, note);
  EXPECT_TRUE(h.payloads("icloud-sync-update").empty()) << "the program's own write";
  // 3 s + 13 s = 16 s after the record, just past the fifteen seconds of an echo, so the same
  // event now counts as a change from outside.
  h.clock->advance(13s);
  h.see(ChangeKind::Modify, note);
  auto updates = h.payloads("icloud-sync-update");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0]["eventType"], "modified");
  EXPECT_EQ(updates[0]["path"], note.string());
  EXPECT_TRUE(updates[0]["mtime"].is_number_integer());

  fs::path order = h.docs() / ".app/page-order.json";
  testing::write_text(order, "{\"root\": []}");
  // The order file is recorded as an own write at this very moment and is still reported. The
  // second event, 200 ms later, falls within the 500 ms and adds nothing: one note and one order
  // update make two.
  record_recent_vault_write(h.state->recent_vault_writes, order, h.clock->now());
  h.see(ChangeKind::Modify, order);
  h.clock->advance(200ms);
  h.see(ChangeKind::Modify, order);
  EXPECT_EQ(h.payloads("icloud-sync-update").size(), 2u) << "order files always; once per 500 ms";

  fs::remove(note);
  h.clock->advance(1s);
  h.see(ChangeKind::Remove, note);
  updates = h.payloads("icloud-sync-update");
  ASSERT_EQ(updates.size(), 3u);
  // Comparing the whole object also pins that a deletion carries no mtime.
  EXPECT_EQ(updates[2], Json({{"eventType", "deleted"}, {"path", note.string()}}));

  h.see(ChangeKind::Create, h.docs() / "velmor_pages" / (kNote + ".tmp-abc"));
  // The name differs from a real note's in its first character only, so it is the kind of event
  // that keeps it from being reported.
  h.see(ChangeKind::Other, h.docs() / "velmor_pages" / ("c" + kNote.substr(1)));
  EXPECT_EQ(h.payloads("icloud-sync-update").size(), 3u);
}

TEST(WatcherCore, BatchesConflictCandidatesUntilTheyHaveSettled) {
  CoreHarness h;
  testing::OtherMachine other(h.docs());
  other.write_note(kPageA, "mine");
  fs::path copy = other.conflict_copy(kPageA, "theirs", testing::OtherMachine::CopyStyle::Numbered);
  // Each flush comes only 100 ms after the latest event. The last one is already 500 ms after the
  // first event, so the settling time must be counted anew from every event.
  for (int i = 0; i < 5; ++i) {
    h.see(ChangeKind::Modify, copy);
    h.clock->advance(100ms);
    h.core.flush_if_due(h.clock->now());
  }
  EXPECT_TRUE(h.payloads("icloud-conflict-detected").empty()) << "still settling";
  EXPECT_TRUE(h.payloads("icloud-sync-update").empty()) << "a copy is no note";
  // Now 500 ms have passed since the last event, and the five events for one path give a single
  // report.
  h.clock->advance(400ms);
  h.core.flush_if_due(h.clock->now());
  EXPECT_EQ(h.payloads("icloud-conflict-detected").size(), 1u);
  EXPECT_FALSE(h.core.batch_pending());
}

// The real change source: inotify over the vault's tree.
TEST(ChangeWatcher, SeesChangesInTheTreeAndInNewFoldersButNotThroughLinks) {
  SyncHarness h;
  // The thread starter refers to h, so it must not be used once h is gone.
  set_sync_services({h.container, nullptr, nullptr, [&](std::function<void()> b) { return h.threads.start(std::move(b)); }});
  fs::create_directories(h.docs() / ".app");
  testing::TempDir outside;
  // A link where the trash folder would be: what happens behind it is not the vault's.
  fs::create_directory_symlink(outside.path(), h.docs() / ".app" / "trash");
  ASSERT_TRUE(start_icloud_watcher(h.app, *h.state, h.docs()).ok());
  EXPECT_EQ(running_icloud_watcher_root(), h.docs());

  testing::write_text(outside.path() / (std::string(testing::kPageB) + ".json"), "{}");
  fs::create_directories(h.docs() / "velmor_pages");  // made after the watch began
  testing::OtherMachine(h.docs()).write_note(kPageA, "remote");
  // These events come from the kernel in real time, hence a wait with a limit instead of the
  // hand-moved clock.
  testing::waitable_until([&] { return !h.payloads("icloud-sync-update").empty(); }, 5s);
  auto updates = h.payloads("icloud-sync-update");
  ASSERT_FALSE(updates.empty());
  // One write may give several events, so the number is left open and each path is checked. The
  // file behind the link was written first, so its event would have had time to show up here.
  for (const auto& u : updates) EXPECT_EQ(u["path"], (h.docs() / "velmor_pages" / kNote).string());

  ASSERT_TRUE(try_stop_icloud_watcher().ok());
  EXPECT_EQ(running_icloud_watcher_root(), std::nullopt);
  EXPECT_TRUE(try_stop_icloud_watcher().ok()) << "stopping twice is fine";
  // Success does not mean that a watcher runs; only the running root tells.
  EXPECT_TRUE(start_icloud_watcher(h.app, *h.state, h.temp.path() / "missing").ok());
  EXPECT_EQ(running_icloud_watcher_root(), std::nullopt) << "a missing root starts nothing";
}

}  // namespace
}  // namespace velmor
