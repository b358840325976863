// Pools are sized from the cores the process may run on, which a narrowed affinity mask (as
// taskset sets) lowers below the machine's count.
#include <gtest/gtest.h>

#include <sched.h>
#include <thread>

#include "shell/usable_cores.h"

namespace velmor {
namespace {

TEST(UsableCores, FollowsTheAffinityMask) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(usable_cores(), static_cast<unsigned>(CPU_COUNT(&all)));

  // On a thread of its own, so that the test binary's other threads keep every core.
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  unsigned narrowed = 0;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (::sched_setaffinity(0, sizeof one, &one) == 0) narrowed = usable_cores();
  }).join();
  EXPECT_EQ(narrowed, 1u);
}

}  // namespace
}  // namespace velmor
