#pragma once
// One pass over the JSON files of a vault directory, in directory order, with the error texts
// of the caller's kind of file. Files that vanish between the listing and the read are passed
// over without a word; every other failure ends the pass.
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"
#include "vault/file_io.h"
#include "vault/ids.h"
#include "vault/path_rules.h"

namespace velmor {

namespace fs = std::filesystem;

struct JsonDirTexts {
  std::string_view open_failed;
  std::string_view entry_failed;
  std::string_view read_failed;
};

inline constexpr JsonDirTexts kPageDirTexts{"Failed to read pages directory", "Failed to read page entry",
                                            "Failed to read page"};
inline constexpr JsonDirTexts kFolderDirTexts{"Failed to read folders directory", "Failed to read folder entry",
                                              "Failed to read folder"};

// Which entries a pass takes.
enum class JsonDirNames {
  any_json,  // every name whose extension is exactly "json", whatever the stem
  id_files,  // only "<id>.json" names; the file's id is the stem
};

bool has_json_extension(const fs::path& path);

// Calls `on_file(path, file_id, bytes)` for each taken file; `file_id` is the stem for
// `id_files` passes and empty otherwise. `on_file` answers a Status; a failure ends the pass.
template <class OnFile>
Status scan_json_files(const fs::path& dir, const JsonDirTexts& texts, JsonDirNames names, OnFile&& on_file) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return io_error(texts.open_failed, ec);
  std::string bytes;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return io_error(texts.entry_failed, ec);
    const fs::path& path = it->path();
    std::string file_id;
    if (names == JsonDirNames::id_files) {
      auto id = uuid_json_file_id_from_path(path);
      if (!id) continue;
      file_id = std::move(*id);
    } else if (!has_json_extension(path)) {
      continue;
    }
    if (int err = read_file_bytes(path, bytes)) {
      if (err == ENOENT) continue;
      return io_error(texts.read_failed, errno_code(err));
    }
    Status step = on_file(path, std::string_view(file_id), bytes);
    if (!step) return step;
  }
  if (ec) return io_error(texts.entry_failed, ec);
  return ok_status();
}

// The ids of the "<id>.json" entries of the directory, in directory order, without reading them.
Result<std::vector<std::string>> list_id_file_ids(const fs::path& dir, const JsonDirTexts& texts);

}  // namespace velmor
