#pragma once
// Reading a text file the user picked for import: at most 5 MiB of UTF-8, leading byte-order
// marks dropped, nothing else changed.
#include <cstddef>
#include <string>

#include "shell/result.h"

namespace velmor {

inline constexpr std::size_t kImportTextFileLimit = 5 * 1024 * 1024;

Result<std::string> read_import_text_file(const std::string& path);

}  // namespace velmor
