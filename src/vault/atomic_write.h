#pragma once
// Writing a file so that readers see the old bytes or the new ones, never a mixture; content
// tags; the directory flush.
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

// "<target file name>.tmp-<uuid>", with "file" for a target without a UTF-8 final name.
std::string temp_file_name_for(const fs::path& target);

// Temporary file in `dir` (which must exist), written, flushed, renamed over `target`, then the
// directory flushed. A failure leaves the temporary file behind for the start-up housekeeping.
// Records nothing as a recent write: callers that need the record take it themselves.
Status atomic_write_bytes(const fs::path& dir, const fs::path& target, std::string_view bytes);

// Opens and flushes the directory; every failure is ignored.
void sync_dir_best_effort(const fs::path& dir);

// Lower-case hexadecimal SHA-256 of the bytes.
std::string etag_for_bytes(std::string_view bytes);

}  // namespace velmor
