/*
 * Runs the init_default_vault command against a fake container and clock, and checks which vault
 * it opens, what it warns of and what it leaves on disk. A test first writes the sync state and
 * the folders, then calls start(), then compares the reply with the vault root, the watcher, the
 * progress phases and the offline mark. Starts in one harness share a data directory, so their
 * order matters: one that falls back to the local vault leaves the mark, and a later one that
 * finds the cloud folder again merges the local edits and clears it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <functional>
#include <optional>

#include "sync/offline_mark.h"
#include "sync/startup_root.h"
#include "sync/sync_state.h"
#include "sync_fixture.h"
#include "vault/vault_root.h"

namespace velmor {
namespace {

using testing::CallOutcome;
using testing::kPageA;
using testing::kPageB;
using testing::kPageC;
using testing::OtherMachine;
using testing::SyncHarness;

struct StartupHarness : SyncHarness {
  using SyncHarness::SyncHarness;
  // Stores sync as on with the path of docs(), but does not create that folder. A test can
  // therefore have sync on while the cloud vault is still missing.
  void turn_sync_on() { write_sync_state_file(sync_state_text({true, docs().string()})); }
  CallOutcome start() { return call("init_default_vault"); }
};

TEST(StartupRoot, ChoosesTheVaultBySyncStateAndContainer) {
  enum class Cloud { Present, AppearsOnThirdTry, Never };
  struct Case {
    const char* name;
    bool sync_on;
    Cloud cloud;
    bool cloud_root;
    const char* warning;
    int sleeps;
  };
  const Case cases[] = {
      {"sync off", false, Cloud::Never, false, nullptr, 0},
      {"sync on, present", true, Cloud::Present, true, nullptr, 0},
      {"sync on, present at the third check", true, Cloud::AppearsOnThirdTry, true, nullptr, 3},
      {"sync on, never present", true, Cloud::Never, false, kFallbackWarning, 5},
  };
  for (const Case& c : cases) {
    StartupHarness h;
    if (c.sync_on) h.turn_sync_on();
    if (c.cloud == Cloud::Present) fs::create_directories(h.docs());
    // The fake clock calls the hook after counting the sleep and releasing its lock. The folder
    // thus appears at the end of sleep 3, the next look finds it, and the count stays at 3. A
    // folder that never comes costs 5 sleeps, none of them in real time.
    if (c.cloud == Cloud::AppearsOnThirdTry)
      h.clock->on_sleep = [&](int n) {
        if (n == 3) fs::create_directories(h.docs());
      };
    CallOutcome out = h.start();
    ASSERT_TRUE(out.resolved) << c.name << ": " << out.value;
    fs::path root = c.cloud_root ? h.docs() : h.local_vault();
    Json expected{{"vaultRoot", root.string()}};
    if (c.warning) expected["icloudWarning"] = c.warning;
    EXPECT_EQ(out.value, expected) << c.name;
    EXPECT_EQ(h.clock->sleeps, c.sleeps) << c.name;
    EXPECT_EQ(h.state->vault_generation->load(), 1u) << c.name;
    EXPECT_TRUE(fs::is_directory(root / ".app/assets/blobs")) << c.name;
    // A watcher is expected only over the cloud vault. After a fallback there is none, although
    // sync is on.
    EXPECT_EQ(running_icloud_watcher_root(), c.cloud_root ? std::optional(root) : std::nullopt) << c.name;
    auto phases = h.phases();
    EXPECT_EQ(phases.front(), "preparing") << c.name;
    EXPECT_EQ(phases.back(), "done") << c.name;
    EXPECT_EQ(h.call("get_icloud_sync_operation_status").value["phase"], "done");
    // Both conditions are needed: the "sync off" row also has Cloud::Never, but opening the local
    // vault there is the normal choice and leaves no mark.
    EXPECT_EQ(read_offline_fallback_mark(h.data_dir).has_value(), c.cloud == Cloud::Never && c.sync_on) << c.name;
    auto status = *h.state->icloud_status.lock();
    // A fallback does not turn sync off: in the "never present" row the local vault is open and
    // enabled is still true.
    EXPECT_EQ(status.enabled, c.sync_on) << c.name;
  }
}

TEST(StartupRoot, WaitsInRealTimeForAFolderThatAppearsOnTheThirdTry) {
  StartupHarness h;
  // Replaces the services the harness installed, this time without the fake clock, so the waits
  // take real time. Threads still go through h.threads, which lets the harness join them at the
  // end.
  set_sync_services({h.container, nullptr, nullptr, [&](std::function<void()> b) { return h.threads.start(std::move(b)); }});
  h.turn_sync_on();
  auto started = std::chrono::steady_clock::now();
  std::thread other_machine([&] {
    // With sleeps of two seconds the folder is looked for at about 0, 2, 4 and 6 seconds. Creating
    // it at 5 puts it midway between the last two looks, so small delays don't change which one
    // finds it.
    std::this_thread::sleep_for(std::chrono::milliseconds(5000));
    fs::create_directories(h.docs());
  });
  CallOutcome out = h.start();
  // Joined before the first ASSERT: a failed ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the process.
  other_machine.join();
  auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(out.resolved) << out.value;
  EXPECT_EQ(out.value, Json({{"vaultRoot", h.docs().string()}}));
  EXPECT_GE(waited, std::chrono::seconds(6)) << "three sleeps of two seconds";
}

TEST(StartupRoot, FailsWhenTheContainerIsGoneAndNoPathIsStored) {
  // Passing false leaves the container without a root, and the state written next has no path.
  // With no cloud location from either source, the start fails instead of falling back to the
  // local vault.
  StartupHarness h(false);
  h.write_sync_state_file(R"({"icloudEnabled": true})");
  CallOutcome out = h.start();
  ASSERT_TRUE(out.is_error("ICloudUnavailable")) << out.value;
  EXPECT_EQ(out.message(), "iCloud is not signed in");
  EXPECT_FALSE(h.state->vault_root.lock()->has_value());
  // The failed start stops after its first phase, so a listener gets neither "done" nor "error"
  // from the progress events and has to rely on the command's own error.
  EXPECT_EQ(h.phases(), std::vector<std::string>{"preparing"});
}

// A sync state that cannot be used once left every start without a vault, with no way back
// but deleting the file. It is kept aside, sync counts as off and the local vault opens with a
// word for the user; the start after that is a plain one.
TEST(StartupRoot, ADamagedSyncStateIsKeptAsideAndTheLocalVaultOpens) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& file)> make;
    std::optional<std::string> kept;  // the bytes found aside, for a file
  };
  const Case cases[] = {
      {"not JSON", [](const fs::path& f) { testing::write_text(f, "{ torn"); }, "{ torn"},
      {"no sync state", [](const fs::path& f) { testing::write_text(f, R"({"icloudPath": "/c"})"); }, R"({"icloudPath": "/c"})"},
      {"empty", [](const fs::path& f) { testing::write_text(f, ""); }, ""},
      {"a directory", [](const fs::path& f) { fs::create_directory(f); }, std::nullopt},
      {"a pipe", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartupHarness h;
    fs::create_directories(h.data_dir);
    const fs::path file = h.data_dir / "sync_state.json";
    c.make(file);
    CallOutcome out = h.start();
    ASSERT_TRUE(out.resolved) << out.value;
    EXPECT_EQ(out.value, (Json{{"vaultRoot", h.local_vault().string()}, {"icloudWarning", kDamagedSyncStateWarning}}));
    EXPECT_EQ(**h.state->vault_root.lock(), h.local_vault());
    // symlink_status doesn't follow links, so this shows that nothing at all is left under the
    // name, not even a dangling link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    std::vector<std::string> aside;
    for (const auto& name : testing::names_in(h.data_dir))
      if (name.starts_with("sync_state.json.damaged-")) aside.push_back(name);
    ASSERT_EQ(aside.size(), 1u);
    // Bytes are compared only for the rows that made a regular file. A directory has none to read,
    // and opening a pipe that has no writer would block the test.
    if (c.kept) EXPECT_EQ(testing::read_text(h.data_dir / aside[0]), *c.kept);
    EXPECT_EQ(running_icloud_watcher_root(), std::nullopt);
    EXPECT_FALSE(h.state->icloud_status.lock()->enabled);

    // The first start moved the bad file away, so this one finds no sync state and its reply
    // carries no warning.
    out = h.start();
    ASSERT_TRUE(out.resolved) << out.value;
    EXPECT_EQ(out.value, (Json{{"vaultRoot", h.local_vault().string()}}));
  }
}

// A read the system failed once (a passing fault of the disk, a full descriptor table, a
// permission) set the file aside like a damaged one and turned sync off for good; turning it on
// again later copied the stale local vault over the cloud vault. The file stays, this start opens
// the local vault with its own word, and what is written there meanwhile is offline editing that
// the next start merges into the cloud vault.
TEST(StartupRoot, ASyncStateTheSystemFailedToReadStaysAndSyncResumesNextStart) {
  struct Case {
    const char* operation;
    int error;
  };
  // "stat" makes both stat and lstat fail in FailingFile, and "read" fails the reading of the
  // bytes. Together the rows cover a file that can't be examined and one that can't be read.
  const Case cases[] = {{"read", EIO}, {"read", EMFILE}, {"read", EACCES}, {"stat", EACCES}, {"stat", EIO}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.operation << " failing with " << std::strerror(c.error));
    StartupHarness h;
    h.turn_sync_on();
    fs::create_directories(h.docs());
    const fs::path file = h.data_dir / "sync_state.json";
    const std::string stored = testing::read_text(file);
    CallOutcome out;
    {
      // The fault lasts for this block only. The seam is declared second and so destroyed first,
      // which puts the system's file access back before the failing object goes away.
      testing::FailingFile failing(file, c.operation, c.error);
      testing::ScopedFileSystem seam(failing);
      out = h.start();
      // Shows that the start really ran into the fault. Otherwise a start that reached the file by
      // another route would test nothing.
      EXPECT_GT(failing.failures(), 0);
    }
    ASSERT_TRUE(out.resolved) << out.value;
    EXPECT_EQ(out.value,
              (Json{{"vaultRoot", h.local_vault().string()}, {"icloudWarning", kUnreadableSyncStateWarning}}));
    EXPECT_EQ(testing::read_text(file), stored);
    for (const auto& name : testing::names_in(h.data_dir)) EXPECT_FALSE(name.starts_with("sync_state.json.")) << name;
    // The cloud folder was there all along, yet the mark is set. It is what lets the next start
    // take the note written below as an offline edit.
    EXPECT_TRUE(read_offline_fallback_mark(h.data_dir));
    EXPECT_EQ(running_icloud_watcher_root(), std::nullopt);
    EXPECT_EQ(h.phases().back(), "done");

    fs::create_directories(h.local_vault() / "velmor_pages");
    testing::write_text(h.local_vault() / "velmor_pages" / (std::string(kPageA) + ".json"),
                        testing::page_json(kPageA, "written meanwhile"));
    out = h.start();
    ASSERT_TRUE(out.resolved) << out.value;
    EXPECT_EQ(out.value, (Json{{"vaultRoot", h.docs().string()}}));
    EXPECT_EQ(running_icloud_watcher_root(), h.docs());
    EXPECT_EQ(testing::read_text(OtherMachine(h.docs()).note(kPageA)), testing::page_json(kPageA, "written meanwhile"));
    EXPECT_FALSE(read_offline_fallback_mark(h.data_dir));
    EXPECT_TRUE(h.state->icloud_status.lock()->enabled);
  }
}

// Offline editing: a start falls back to the local vault, notes are written there, and the next
// start with the cloud folder back merges them.
struct MergeHarness : StartupHarness {
  // The first start needs the cloud folder in place and opens it. The second finds it moved away,
  // falls back and writes the mark. The folder returns before the test body runs, so the test's
  // next start is the one that merges.
  MergeHarness() {
    turn_sync_on();
    fs::create_directories(docs());
    ASSERT_OK(start());
    cloud.take_away();
    ASSERT_OK(start());  // falls back and leaves the mark
    cloud.bring_back();
    EXPECT_TRUE(read_offline_fallback_mark(data_dir).has_value());
  }
  // ASSERT_TRUE returns from the function it stands in, which a constructor doesn't allow, hence
  // this void helper. A failure is recorded, but the constructor carries on.
  static void ASSERT_OK(const testing::CallOutcome& out) { ASSERT_TRUE(out.resolved) << out.value; }
  fs::path local_note(const std::string& id) { return local_vault() / "velmor_pages" / (id + ".json"); }
  OtherMachine cloud{docs()};
};

TEST(StartupMerge, CopiesOnlyWhatChangedOfflineAndKeepsTheCloudCopyOfAConflict) {
  MergeHarness h;
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // A: new offline. B: edited on both sides, the local copy newer. C: the cloud copy newer.
  testing::write_text(h.local_note(kPageA), testing::page_json(kPageA, "offline"));
  h.cloud.write_note(kPageB, "cloud B");
  // The cloud copy of B is set to now - 5 and the local one to now + 5. The gap of ten seconds is
  // far wider than the rounding of now to whole seconds, so the local copy is clearly newer.
  testing::set_mtime(h.cloud.note(kPageB), now - std::chrono::seconds(5));
  testing::write_text(h.local_note(kPageB), testing::page_json(kPageB, "local B"));
  testing::set_mtime(h.local_note(kPageB), now + std::chrono::seconds(5));
  testing::write_text(h.local_note(kPageC), testing::page_json(kPageC, "local C"));
  h.cloud.write_note(kPageC, "cloud C");
  // Both copies of C get now + 5. The local one is later than the mark, but not later than the
  // cloud copy, so the cloud bytes stay and no conflict file is made.
  testing::set_mtime(h.local_note(kPageC), now + std::chrono::seconds(5));
  testing::set_mtime(h.cloud.note(kPageC), now + std::chrono::seconds(5));

  CallOutcome out = h.start();
  ASSERT_TRUE(out.resolved) << out.value;
  EXPECT_EQ(out.value, Json({{"vaultRoot", h.docs().string()}}));
  EXPECT_EQ(testing::read_text(h.cloud.note(kPageA)), testing::page_json(kPageA, "offline"));
  EXPECT_EQ(testing::read_text(h.cloud.note(kPageB)), testing::page_json(kPageB, "local B"));
  EXPECT_EQ(testing::read_text(h.cloud.note(kPageC)), testing::page_json(kPageC, "cloud C")) << "equal times: not newer";
  std::vector<std::string> kept;
  for (const auto& name : testing::names_in(h.docs() / "velmor_pages"))
    if (name.find("-conflict-") != std::string::npos) kept.push_back(name);
  // Only B leaves a conflict file: A had no cloud copy to replace, and the cloud copy of C was not
  // replaced.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].starts_with(std::string(kPageB) + "-conflict-")) << kept[0];
  EXPECT_EQ(testing::read_text(h.docs() / "velmor_pages" / kept[0]), testing::page_json(kPageB, "cloud B"));
  EXPECT_FALSE(read_offline_fallback_mark(h.data_dir).has_value()) << "cleared after the merge";
}

TEST(StartupMerge, NeverBringsBackANoteDeletedElsewhere) {
  MergeHarness h;
  // Written locally before the fall-back (an older copy of a note since deleted for good in the
  // cloud vault), then an offline edit of another note.
  auto before = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()) -
                std::chrono::hours(1);
  testing::write_text(h.local_note(kPageA), testing::page_json(kPageA, "deleted elsewhere"));
  // An hour ago is before the mark, which was written moments ago. A local note that old and
  // absent from the cloud vault counts as deleted there. B keeps its fresh time, after the mark,
  // and is copied.
  testing::set_mtime(h.local_note(kPageA), before);
  testing::write_text(h.local_note(kPageB), testing::page_json(kPageB, "offline"));
  ASSERT_TRUE(h.start().resolved);
  EXPECT_FALSE(fs::exists(h.cloud.note(kPageA)));
  EXPECT_TRUE(fs::exists(h.cloud.note(kPageB)));

  // Without a fall-back there is nothing to merge at all.
  testing::write_text(h.local_note(kPageC), testing::page_json(kPageC, "written while sync was on elsewhere"));
  // C is new and missing from the cloud vault, just as B was, but the start before this one
  // cleared the mark. Without a mark the local vault is not merged.
  ASSERT_TRUE(h.start().resolved);
  EXPECT_FALSE(fs::exists(h.cloud.note(kPageC)));
}

TEST(StartupMerge, AFailedMergeWarnsAndKeepsTheMark) {
  MergeHarness h;
  testing::write_text(h.local_note(kPageA), testing::page_json(kPageA, "offline"));
  // A note in a subfolder whose name the other vault holds as a file: the copy has nowhere to go.
  fs::path unmergeable = h.local_vault() / "velmor_pages" / "sub" / "note.json";
  fs::create_directories(unmergeable.parent_path());
  testing::write_text(unmergeable, "{}");
  // In the cloud vault "sub" is a regular file, so the folder that the local sub/note.json needs
  // can't be created and the merge fails.
  testing::write_text(h.docs() / "velmor_pages" / "sub", "");
  CallOutcome out = h.start();
  ASSERT_TRUE(out.resolved) << out.value;
  EXPECT_EQ(out.value, Json({{"vaultRoot", h.docs().string()}, {"icloudWarning", kMergeFailedWarning}}));
  EXPECT_TRUE(read_offline_fallback_mark(h.data_dir).has_value()) << "kept for the next try";
  EXPECT_EQ(running_icloud_watcher_root(), h.docs()) << "the watcher still starts";
  // Removing the local note takes away the obstacle. The mark that was kept makes the next start
  // merge again; had the failed merge cleared it, offline edits not yet copied would stay behind
  // in the local vault.
  fs::remove(unmergeable);
  ASSERT_TRUE(h.start().resolved);
  EXPECT_TRUE(fs::exists(h.cloud.note(kPageA))) << "merged on the next start";
  EXPECT_FALSE(read_offline_fallback_mark(h.data_dir).has_value());
}

TEST(StartupMerge, OrderFilesAreCopiedOnlyWhenMissingOrNewer) {
  MergeHarness h;
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  testing::write_text(h.local_note(kPageA), testing::page_json(kPageA, "offline"));
  fs::path local_order = h.local_vault() / ".app/page-order.json";
  fs::path cloud_order = h.docs() / ".app/page-order.json";
  testing::write_text(local_order, "{\n  \"root\": [\"" + std::string(kPageA) + "\"]\n}");
  testing::set_mtime(local_order, now + std::chrono::seconds(10));
  testing::write_text(cloud_order, "{\n  \"root\": []\n}");
  testing::set_mtime(cloud_order, now);
  // Called directly, without a start, so that only the two file times decide: local now + 10
  // against cloud now. An empty outcome means success, and *merged is evaluated only when the
  // check fails, which is when it holds a value.
  MergeOutcome merged = merge_order_files_if_newer(h.local_vault(), h.docs(), 0);
  EXPECT_FALSE(merged.has_value()) << *merged;
  EXPECT_EQ(testing::read_text(cloud_order), testing::read_text(local_order));

  testing::set_mtime(local_order, now - std::chrono::seconds(10));
  // Rewriting the cloud file also gives it the current time. The local file, set to now - 10, is
  // then the older one and must not replace it.
  testing::write_text(cloud_order, "{\n  \"root\": []\n}");
  EXPECT_FALSE(merge_order_files_if_newer(h.local_vault(), h.docs(), 0).has_value());
  EXPECT_EQ(testing::read_text(cloud_order), "{\n  \"root\": []\n}");
}

}  // namespace
}  // namespace velmor
