#pragma once
// GTK and WebKit may only be touched on the main thread; everything that starts elsewhere
// (answers and events made on the core's threads) is handed over through the main loop
// (`g_idle_add_full`). The host's entries those threads can reach check it (`expect_main_thread`).
#include <functional>

namespace velmor::platform {

// Queues `work` to run once on the main thread, from any thread. Never runs it inline, so a
// caller on the main thread may hold its own locks or be inside a signal handler.
void run_on_main(std::function<void()> work);

// Called at each host entry that touches GTK or WebKit and that the core's threads can reach:
// off the main thread it aborts, naming the entry, in builds with assertions (debug and
// sanitizer builds), and writes one line to standard error otherwise.
void expect_main_thread(const char* entry);

}  // namespace velmor::platform
