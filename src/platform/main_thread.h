#pragma once
// GTK and WebKit may only be touched on the main thread; everything that starts elsewhere is
// handed over through the main loop.
#include <functional>

namespace velmor::platform {

// Queues `work` to run once on the main thread, from any thread. Never runs it inline, so a
// caller on the main thread may hold its own locks or be inside a signal handler.
void run_on_main(std::function<void()> work);

}  // namespace velmor::platform
