// A pass whose indices become known while it runs: every index the producer makes known is
// worked on exactly once, after what the producer wrote for it, whatever the pace; a producer
// that fails lets the pass end and its failure through.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "shell/scan_helpers.h"

namespace velmor {
namespace {

struct Pace {
  const char* what;
  std::size_t count;
  std::size_t publish_every;  // 0: nothing made known before the end
  bool pause;                 // the producer yields between indices, so the helpers wait on it
};

TEST(StreamedScan, WorksOnEveryKnownIndexOnce) {
  const Pace paces[] = {
      {"nothing", 0, 0, false},
      {"one", 1, 0, false},
      {"too few for helpers", 31, 1, false},
      {"all known at the end", 500, 0, false},
      {"one at a time", 300, 1, true},
      {"in runs", 2000, 64, false},
      {"in odd runs, slowly", 777, 7, true},
  };
  for (const Pace& pace : paces) {
    SCOPED_TRACE(pace.what);
    // Each slot is written by the producer before its index is made known.
    std::vector<std::size_t> written(pace.count, 0);
    auto seen = std::make_unique<std::atomic<int>[]>(pace.count + 1);
    std::atomic<std::size_t> read_early{0};
    run_streamed_on_scan_helpers(
        8, 32,
        [&](const ScanPublish& publish) {
          for (std::size_t i = 0; i < pace.count; ++i) {
            written[i] = i + 1;
            if (pace.pause) std::this_thread::yield();
            if (pace.publish_every && (i + 1) % pace.publish_every == 0) publish(i + 1);
          }
          return pace.count;
        },
        [&](std::size_t i) {
          if (written[i] != i + 1) ++read_early;
          ++seen[i];
        });
    EXPECT_EQ(read_early.load(), 0u);
    for (std::size_t i = 0; i < pace.count; ++i) ASSERT_EQ(seen[i].load(), 1) << "index " << i;
  }
}

TEST(StreamedScan, AFailingProducerEndsThePassAndPassesItsFailureOn) {
  std::atomic<std::size_t> ran{0};
  EXPECT_THROW(run_streamed_on_scan_helpers(
                   8, 32,
                   [&](const ScanPublish& publish) -> std::size_t {
                     publish(100);
                     throw std::runtime_error("listing failed");
                   },
                   [&](std::size_t i) {
                     EXPECT_LT(i, 100u);
                     ++ran;
                   }),
               std::runtime_error);
  EXPECT_EQ(ran.load(), 100u);
  // The helpers are free for the next pass.
  std::atomic<std::size_t> next{0};
  run_on_scan_helpers(1000, 8, [&](std::size_t) { ++next; });
  EXPECT_EQ(next.load(), 1000u);
}

}  // namespace
}  // namespace velmor
