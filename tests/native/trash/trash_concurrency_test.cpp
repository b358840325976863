// Trashing and restoring folders at once on the blocking pool: the trash lock serialises them,
// so after every round both order files agree with the directories.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "order/order_normalize.h"
#include "trash_harness.h"
#include "vault/ids.h"

namespace velmor {
namespace {

using namespace velmor::trash_testing;

std::set<std::string> as_set(const IdList& ids) { return {ids.begin(), ids.end()}; }

IdList all_ids(const PageOrder& order) {
  IdList ids = order.root;
  for (const auto& [folder, list] : order.folders) ids.insert(ids.end(), list.begin(), list.end());
  return ids;
}

void expect_orders_match_directories(TrashHarness& h, int round) {
  IdList active = list_note_ids_from_directory_listing(pages_dir(h.root)).value();
  IdList trashed = list_note_ids_from_directory_listing(trash_dir(h.root)).value();
  PageOrderRead pages = read_page_order_from_disk(h.root);
  SimpleOrderRead trash = read_trash_order_from_disk(h.root);
  ASSERT_EQ(pages.status, OrderParseStatus::Parsed) << "round " << round;
  ASSERT_EQ(trash.status, OrderParseStatus::Parsed) << "round " << round;
  IdList listed = all_ids(pages.order);
  EXPECT_EQ(listed.size(), as_set(listed).size()) << "round " << round << ": an id listed twice";
  EXPECT_EQ(as_set(listed), as_set(active)) << "round " << round;
  EXPECT_EQ(trash.ids.size(), as_set(trash.ids).size()) << "round " << round;
  EXPECT_EQ(as_set(trash.ids), as_set(trashed)) << "round " << round;
}

TEST(TrashConcurrency, FolderTrashAndRestoreSerialiseOnTheTrashLock) {
  constexpr int kRounds = 12;
  constexpr int kFolders = 4;
  constexpr int kPagesPerFolder = 6;
  TrashHarness h;
  std::vector<std::string> folders;
  for (int f = 0; f < kFolders; ++f) {
    folders.push_back(new_uuid_v4());
    h.folder(folders.back(), "Folder " + std::to_string(f));
    for (int p = 0; p < kPagesPerFolder; ++p) h.page({new_uuid_v4(), folders.back()});
  }
  for (int p = 0; p < 5; ++p) h.page({new_uuid_v4()});
  // Each file step takes a little while, so commands that were not serialised would overlap.
  auto slowly = [](auto step) {
    return [step](auto&&... args) {
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      return step(args...);
    };
  };
  h.ops.move_noreplace = slowly(h.system.move_noreplace);
  h.ops.remove_file = slowly(h.system.remove_file);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(h.call("init_default_vault").resolved);

  std::mt19937 rng(7);
  for (int round = 0; round < kRounds; ++round) {
    // Every folder is active at the start of a round: each gets one trash and one restore,
    // started together in a shuffled order.
    std::vector<std::pair<std::string, std::string>> calls;
    for (const std::string& f : folders) {
      calls.emplace_back("trash_folder", f);
      calls.emplace_back("restore_folder", f);
    }
    std::shuffle(calls.begin(), calls.end(), rng);
    std::vector<CallOutcome> outcomes(calls.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < calls.size(); ++i)
      threads.emplace_back([&, i] { outcomes[i] = h.call(calls[i].first, Json{{"id", calls[i].second}}); });
    for (auto& t : threads) t.join();

    for (std::size_t i = 0; i < calls.size(); ++i) {
      const CallOutcome& out = outcomes[i];
      if (calls[i].first == "trash_folder") {
        EXPECT_TRUE(out.resolved) << out.value.dump();
      } else {
        // A restore that ran before its folder's trash finds no tombstone.
        EXPECT_TRUE(out.resolved || out.is_error("NotFound")) << out.value.dump();
      }
    }
    expect_orders_match_directories(h, round);
    // Each folder's pages are where the folder is.
    for (const std::string& f : folders) {
      const bool active = fs::exists(folders_dir(h.root) / (f + ".json"));
      EXPECT_NE(active, fs::exists(trash_folders_dir(h.root) / (f + ".json"))) << "round " << round;
      for (const auto& e : fs::directory_iterator(active ? trash_dir(h.root) : pages_dir(h.root)))
        EXPECT_NE(h.read_page_at(e.path()).folder_id, f) << "round " << round;
      if (!active) {
        ASSERT_TRUE(h.call("restore_folder", Json{{"id", f}}).resolved);
      }
    }
    expect_orders_match_directories(h, round);
  }
  ::testing::internal::GetCapturedStderr();
}

// A trash command that finds the lock held waits for it: while a folder's trash is held up in the
// middle of its moves, a restore of another folder does not touch a file.
TEST(TrashConcurrency, ACommandWaitsWhileAnotherHoldsTheTrashLock) {
  TrashHarness h;
  const std::string F = kFolderF, G = kFolderG;
  h.folder(F);
  h.page({kPageA, F});
  h.page({kPageB, F});
  h.tombstone(G);
  h.trashed({kPageC, G});

  std::mutex m;
  std::condition_variable cv;
  bool trash_started = false, gate_open = false, restore_touched_files = false;
  std::vector<std::string> events;
  auto log_event = [&](std::string e) {
    std::lock_guard<std::mutex> l(m);
    events.push_back(std::move(e));
  };
  h.ops.move_noreplace = [&](const fs::path& from, const fs::path& to) {
    {
      std::unique_lock<std::mutex> l(m);
      events.push_back("trash moves " + from.filename().string());
      trash_started = true;
      cv.notify_all();
      cv.wait(l, [&] { return gate_open; });
    }
    return h.system.move_noreplace(from, to);
  };
  h.ops.remove_file = [&](const fs::path& p) {
    const bool restore_step = p.parent_path() == trash_folders_dir(h.root) || p.parent_path() == trash_dir(h.root);
    log_event((restore_step ? "restore removes " : "trash removes ") + p.filename().string());
    if (restore_step) {
      std::lock_guard<std::mutex> l(m);
      restore_touched_files = true;
      cv.notify_all();
    }
    return h.system.remove_file(p);
  };

  CallOutcome trashed, restored;
  std::thread trasher([&] { trashed = h.call("trash_folder", Json{{"id", F}}); });
  {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return trash_started; });
  }
  std::thread restorer([&] { restored = h.call("restore_folder", Json{{"id", G}}); });
  {
    // Had the restore not waited for the lock, it would reach its first file step well within
    // this window; waiting for it proves nothing slow, so the window only bounds the test.
    std::unique_lock<std::mutex> l(m);
    cv.wait_for(l, std::chrono::milliseconds(300), [&] { return restore_touched_files; });
    EXPECT_FALSE(restore_touched_files) << "the restore ran while the trash held the lock";
    gate_open = true;
    cv.notify_all();
  }
  trasher.join();
  restorer.join();
  ASSERT_TRUE(trashed.resolved) << trashed.value.dump();
  ASSERT_TRUE(restored.resolved) << restored.value.dump();
  // Every step of the trash comes before the first step of the restore.
  std::size_t last_trash = 0, first_restore = events.size();
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].starts_with("trash")) last_trash = i;
    if (events[i].starts_with("restore") && first_restore == events.size()) first_restore = i;
  }
  EXPECT_LT(last_trash, first_restore) << ::testing::PrintToString(events);
}

}  // namespace
}  // namespace velmor
