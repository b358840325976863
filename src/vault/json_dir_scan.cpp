#include "vault/json_dir_scan.h"

namespace velmor {

bool has_json_extension(const fs::path& path) {
  auto name = final_name(path.native());
  if (!name) return false;
  auto ext = name_extension(*name);
  return ext && *ext == "json";
}

Result<std::vector<std::string>> list_id_file_ids(const fs::path& dir, const JsonDirTexts& texts) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return io_error(texts.open_failed, ec);
  std::vector<std::string> ids;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return io_error(texts.entry_failed, ec);
    if (auto id = uuid_json_file_id_from_path(it->path())) ids.push_back(std::move(*id));
  }
  if (ec) return io_error(texts.entry_failed, ec);
  return ids;
}

}  // namespace velmor
