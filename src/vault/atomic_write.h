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
// directory flushed. A failure removes the temporary file again, so a full disk does not stay
// full. Announces nothing: callers whose writes must be known as ours announce them themselves.
Status atomic_write_bytes(const fs::path& dir, const fs::path& target, std::string_view bytes);

// The action texts of a temporary file's three steps.
struct TempFileActions {
  std::string_view create, write, sync;
};
inline constexpr TempFileActions kTempFileActions{"Create temp file", "Write temp file", "Sync temp file"};
inline constexpr TempFileActions kTempPageFileActions{"Create temp page file", "Write temp page file",
                                                       "Sync temp page file"};

// Creates `temp`, writes the bytes and flushes them to the device. On failure the partial file
// is removed and the error names the failed step.
Status write_temp_file(const fs::path& temp, std::string_view bytes, const TempFileActions& actions);

// Removes a temporary file that will not be renamed into place; a failure is left to the
// start-up sweep.
void discard_temp_file(const fs::path& temp);

// Opens and flushes the directory; every failure is ignored.
void sync_dir_best_effort(const fs::path& dir);

// Lower-case hexadecimal SHA-256 of the bytes.
std::string etag_for_bytes(std::string_view bytes);

}  // namespace velmor
