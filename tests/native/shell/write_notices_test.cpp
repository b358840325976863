// The write-notification seam: every subscriber hears every write, from any thread.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/write_notices.h"

namespace velmor {
namespace {

using Clock = std::chrono::steady_clock;

TEST(WriteNotices, EverySubscriberHearsWritesAndWithdrawalsInTheirOrder) {
  WriteNotices notices;
  // Had this notice been kept for later subscribers, the lists below would hold three entries
  // instead of two.
  announce_write(notices, "/v/before", Clock::now());  // no one listens yet: nothing to do
  std::vector<WriteNotice> first, second;
  subscribe_to_writes(notices, [&](const WriteNotice& n) { first.push_back(n); });
  subscribe_to_writes(notices, [&](const WriteNotice& n) { second.push_back(n); });

  const Clock::time_point at = Clock::now();
  announce_write(notices, "/v/velmor_pages/a.json", at);
  withdraw_write(notices, "/v/velmor_pages/a.json");

  for (const auto* heard : {&first, &second}) {
    // An ASSERT, since the indexing below needs both entries to exist.
    ASSERT_EQ(heard->size(), 2u);
    EXPECT_EQ((*heard)[0].kind, WriteNoticeKind::Written);
    EXPECT_EQ((*heard)[0].path, "/v/velmor_pages/a.json");
    // The time must be the one the announcer passed in, not the moment of delivery.
    EXPECT_EQ((*heard)[0].at, at);
    EXPECT_EQ((*heard)[1].kind, WriteNoticeKind::Withdrawn);
    EXPECT_EQ((*heard)[1].path, "/v/velmor_pages/a.json");
  }
}

// Pool threads write at once, and a subscriber may arrive while they do.
TEST(WriteNotices, WritersOnManyThreadsAreAllHeard) {
  WriteNotices notices;
  // Atomic because the callback may run on several writer threads at once.
  std::atomic<int> heard{0};
  subscribe_to_writes(notices, [&](const WriteNotice&) { heard.fetch_add(1); });
  constexpr int kThreads = 4, kWrites = 500;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kWrites; ++i) announce_write(notices, "/v/" + std::to_string(t), Clock::now());
    });
  std::atomic<int> late{0};
  // Subscribes while the writers may be anywhere in their loops, so this callback can hear from 0
  // up to all 2000 notices; only the upper bound can be checked.
  subscribe_to_writes(notices, [&](const WriteNotice&) { late.fetch_add(1); });
  for (auto& w : writers) w.join();
  // 4 threads times 500 writes makes exactly 2000. The count is read right after the joins, so
  // every notice must have been delivered by the time its writer ends.
  EXPECT_EQ(heard.load(), kThreads * kWrites);
  EXPECT_LE(late.load(), kThreads * kWrites);
}

}  // namespace
}  // namespace velmor
