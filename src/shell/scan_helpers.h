#pragma once
// The helper threads of the whole-vault passes (listing, search, the integrity scan, image
// upkeep). They are started once and kept: a pass that started its own threads each time paid
// for their stacks, their heaps and their JSON parsers' buffers again on every call.
#include <cstddef>
#include <functional>

namespace velmor {

// Runs `task(i)` for every i below `count` on up to `threads` threads, the caller's among them.
// The caller never waits for a helper that has not started: when the helpers are busy with
// another pass, the caller does the work itself, so passes may run at once or inside each other.
void run_on_scan_helpers(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& task);

}  // namespace velmor
