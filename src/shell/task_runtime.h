#pragma once
// The shared runtime of the asynchronous commands: two task threads, and a pool of blocking
// threads for their file work. Created on first use, lives until the process ends. The C
// library's mapping and trim thresholds are fixed at 1 MiB before any thread starts: left to
// slide, they rose once large blocks were freed, and the pool and scan threads' arenas then kept
// what a whole-vault pass had freed, which no trim gave back.
#include <functional>

namespace velmor {

// Runs `task` on a runtime thread.
void spawn_task(std::function<void()> task);
// Runs `work` on the blocking pool, then `then` on a runtime thread; no runtime thread waits.
void run_blocking(std::function<void()> work, std::function<void()> then);
// Runs `work` on the blocking pool, with nothing after it.
void run_blocking(std::function<void()> work);
// Whether the pool's threads belong to this process: a child forked after they started has
// none, and handing them work there would never return (tests fork savers).
bool blocking_pool_runs_here();
// Hands the heap's free pages back to the system now.
void release_free_memory_now();
// Makes freed memory go back to the system as it is freed, whichever thread freed it. Called
// once by the program before any thread starts.
void return_freed_memory_promptly();

// The same on the blocking pool. After a call that read the whole vault the pool threads'
// heaps hold tens of megabytes that nothing will use until the next such call.
void release_free_memory_later();

}  // namespace velmor
