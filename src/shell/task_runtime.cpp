#include "shell/task_runtime.h"

#include <algorithm>
#include <asio/post.hpp>
#include <malloc.h>
#include <asio/thread_pool.hpp>
#include <thread>
#include <unistd.h>

#include "shell/usable_cores.h"

// gcc names the address sanitizer with a macro, clang (14) only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VELMOR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMOR_ADDRESS_SANITIZER 1
#endif
#endif

namespace velmor {

namespace {

struct Runtime {
  pid_t owner = ::getpid();
  asio::thread_pool tasks{2};
  asio::thread_pool blocking{std::max<unsigned>(4, usable_cores() * 2)};
};

Runtime& runtime() {
  // Leaked on purpose: tasks may still be running while static destructors run at exit.
  static Runtime* r = new Runtime();
  return *r;
}

}  // namespace

void spawn_task(std::function<void()> task) { asio::post(runtime().tasks, std::move(task)); }

void release_free_memory_now() {
#if !defined(VELMOR_ADDRESS_SANITIZER)
  // Under the address sanitizer its allocator stands in for the C library's, whose arenas
  // were never set up: trimming them crashes.
  ::malloc_trim(0);
#endif
}

void return_freed_memory_promptly() {
#if !defined(VELMOR_ADDRESS_SANITIZER)
  // The C library raises both thresholds each time a large block is freed (up to 32 and 64 MiB);
  // once raised, the pool and scan threads' arenas kept what a whole-vault pass freed, and the
  // trim after idle did not give it back (about 110 MB at 100,000 pages). Set, they stay put:
  // large blocks get their own mapping, unmapped when freed, and an arena hands back a free top
  // beyond 1 MiB as it is freed.
  constexpr int kThreshold = 1 << 20;
  ::mallopt(M_MMAP_THRESHOLD, kThreshold);
  ::mallopt(M_TRIM_THRESHOLD, kThreshold);
#endif
}

void release_free_memory_later() { asio::post(runtime().blocking, [] { release_free_memory_now(); }); }

bool blocking_pool_runs_here() { return runtime().owner == ::getpid(); }

void run_blocking(std::function<void()> work) { asio::post(runtime().blocking, std::move(work)); }

void run_blocking(std::function<void()> work, std::function<void()> then) {
  asio::post(runtime().blocking, [work = std::move(work), then = std::move(then)]() mutable {
    work();
    asio::post(runtime().tasks, std::move(then));
  });
}

}  // namespace velmor
