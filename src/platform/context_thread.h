#pragma once
// Builds the generated application context on a thread of its own with an 8 MiB stack, so the
// build never depends on the main thread's stack size.
#include "config/application_context.h"

namespace velmor::platform {

// Joins the thread before returning. Stops the process when the thread cannot be created, and
// exits with status 101 when the build fails.
ApplicationContext build_context_on_large_stack();

}  // namespace velmor::platform
