#pragma once
// After the copy back of turning sync off: a page left both active and trashed in the local vault
// (trashed in the cloud vault while sync was on, its local copy from before still here; or
// restored there, its trashed copy from before still here) stands in one place again. The copy the
// cloud vault holds wins over the local vault's own copy when that is not newer than the moment
// sync was turned on; a local copy changed later (offline, or outside the program) wins, since
// an edit made then must not be lost. The losing file's bytes are kept as a version of the page.
#include <cstdint>
#include <filesystem>

#include "shell/write_notices.h"

namespace velmor {

namespace fs = std::filesystem;

// Removes the losing files only, best effort (each failure is a line on standard error); the
// order files are mended by the normalisers that follow. Pages the cloud vault holds on neither
// side are left to the start-up repair. Answers how many files it removed.
std::size_t settle_pages_in_two_places(const fs::path& local_root, const fs::path& icloud_root,
                                       std::int64_t sync_on_since_ms, WriteNotices& notices,
                                       const fs::path& app_data_dir);

}  // namespace velmor
