#pragma once
// Small file-system steps whose errors must be the system's own error numbers.
#include <filesystem>
#include <string>
#include <string_view>

namespace velmor {

namespace fs = std::filesystem;

// Creates the directory and its missing parents with mode 0777 (before the umask). Returns 0
// or the errno of the failing step; a file where a directory must be gives EEXIST.
int create_dir_all(const fs::path& dir);

// Creates or truncates the file and writes the bytes, without a temporary file or a flush.
int write_file_direct(const fs::path& file, std::string_view bytes);

// Replaces the file whole: the bytes are written and flushed in a temporary file beside it
// ("<name>.tmp-<uuid>"), renamed over it, then the folder is flushed, so a crash leaves the old
// bytes or the new ones. A failure removes the temporary file; one a killed writer left (held
// locked by no one) is removed first. 0 or the errno of the failing step.
int replace_file_whole(const fs::path& file, std::string_view bytes);

// Path text for answers and log lines: invalid UTF-8 becomes U+FFFD.
std::string lossy_path_text(const fs::path& path);
std::string lossy_utf8(std::string_view bytes);

}  // namespace velmor
