#pragma once
// Path pieces and file reads shared by the image imports.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmor {

namespace fs = std::filesystem;

// The path's last component, ignoring trailing slashes; none for "", "/", "." or "..".
std::optional<std::string> final_component(std::string_view path);
// The text after the last dot of the last component; none when it has no dot or starts with its
// only dot.
std::optional<std::string> path_extension(std::string_view path);

// Reads a regular file whole (links followed); 0 or the errno, with `failed_opening` telling
// whether the file could not be opened at all. A path holding a NUL byte gives EINVAL (the C
// library would cut it short), a directory EISDIR, and any other kind of file (a FIFO or a
// device, which could block or never end) EINVAL.
int read_regular_file(const fs::path& path, std::string& out, bool* failed_opening = nullptr);

}  // namespace velmor
