#include "sync/offline_mark.h"

#include <fmt/format.h>
#include <unistd.h>

#include "json/json_reader.h"
#include "shell/fs_util.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"

namespace velmor {

fs::path offline_fallback_mark_path(const fs::path& app_data_dir) { return app_data_dir / "sync_fallback.json"; }

std::optional<std::int64_t> read_offline_fallback_mark(const fs::path& app_data_dir) {
  std::string bytes;
  if (read_file_bytes(offline_fallback_mark_path(app_data_dir), bytes) != 0) return std::nullopt;
  try {
    Json value = parse_json_value_strict(bytes);
    const Json& at = value.at("fellBackAtUnixMs");
    if (at.is_number_integer()) return at.get<std::int64_t>();
  } catch (const std::exception&) {
  }
  // An unreadable mark still means a fall-back happened; merging everything changed since the
  // epoch is the behaviour without the mark, so use it rather than lose offline notes.
  return 0;
}

void record_offline_fallback_mark(const fs::path& app_data_dir, std::int64_t unix_ms) {
  if (read_offline_fallback_mark(app_data_dir)) return;
  if (create_dir_all(app_data_dir) != 0) return;
  auto written = atomic_write_bytes(app_data_dir, offline_fallback_mark_path(app_data_dir),
                                    fmt::format("{{\n  \"fellBackAtUnixMs\": {}\n}}", unix_ms));
  if (!written) log_line("[icloud] warning: failed to record the local fallback: " + written.error().message);
}

void clear_offline_fallback_mark(const fs::path& app_data_dir) {
  ::unlink(offline_fallback_mark_path(app_data_dir).c_str());
}

}  // namespace velmor
