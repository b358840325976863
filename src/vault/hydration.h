#pragma once
// Background re-reading of chosen pages, each announced with `page-metadata-ready`. The work
// runs on a small bounded pool of worker threads shared by every request, not one thread per
// page; each job still checks the vault generation before it reads.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_handle.h"
#include "shell/app_state.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

inline constexpr std::string_view kPageMetadataReadyEvent = "page-metadata-ready";

struct HydrationJob {
  AppHandle* app;  // lives as long as the program
  fs::path root;   // the root read when the command ran
  std::string page_id;
  std::shared_ptr<std::atomic<std::uint64_t>> vault_generation;
  std::uint64_t generation;  // the value the command read
};

// Answers once every job has been queued; the events follow from the workers.
Status hydrate_page_metadata(AppHandle& app, AppState& state, const std::optional<std::vector<std::string>>& page_ids);

// Queues one page; a worker is started when fewer than the pool's limit are running.
void spawn_page_metadata_hydration(HydrationJob job);

// The most workers the pool runs at once.
std::size_t page_metadata_worker_limit();

// Blocks until no job is queued or running (tests and benchmarks).
void wait_for_page_metadata_hydration();

}  // namespace velmor
