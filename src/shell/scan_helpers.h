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

// The same for a pass whose indices become known while it runs: `produce`, on the calling
// thread, calls `publish(n)` once the indices below n may be taken, and answers how many there
// are in all; the helpers (offered once `helpers_from` indices are known) take them meanwhile,
// and the caller joins them when it is done.
using ScanPublish = std::function<void(std::size_t)>;
void run_streamed_on_scan_helpers(std::size_t threads, std::size_t helpers_from,
                                  const std::function<std::size_t(const ScanPublish&)>& produce,
                                  const std::function<void(std::size_t)>& task);

}  // namespace velmor
