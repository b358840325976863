/*
 * Reads and writes the record of whether sync is on, with two readers that treat trouble
 * differently. read_sync_state hands a failed read or parse back as an error and leaves the file
 * alone, so a switch can stop on it. The start-up reader sorts the failure by its cause instead,
 * and may rename the file. Both use the same parser and turn its exceptions into results, so
 * callers need not catch them.
 */
#include "sync/sync_state.h"

#include <cerrno>
#include <fmt/format.h>
#include <sys/stat.h>

#include "json/json_reader.h"
#include "json/json_writer.h"
#include "shell/file_system.h"
#include "shell/fs_util.h"
#include "sync/sync_services.h"
#include "sync/vault_files.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"

namespace velmor {

namespace {

const JsonShape kSyncStateShape{{"icloudEnabled", "icloudPath", "switchedAtUnixMs"}, {}};

}  // namespace

Result<fs::path> sync_state_path(AppHandle& app) {
  DirResult dir = app.app_data_dir();
  if (auto* error = std::get_if<std::string>(&dir))
    return app_error("ICloudUnavailable", "Failed to resolve app data dir: " + *error);
  return std::get<fs::path>(dir) / "sync_state.json";
}

SyncStateFile parse_sync_state(std::string_view bytes) {
  StrictJson doc = parse_json_strict(bytes, &kSyncStateShape);
  auto marks = doc.records.find("");
  RecordReader r(doc.value, marks == doc.records.end() ? nullptr : &marks->second, "struct SyncStateFile");
  // The one member that must be there: without a true or false the record does not say whether
  // sync is on, so the parse fails rather than assume off.
  const Json& enabled = r.require("icloudEnabled");
  if (!enabled.is_boolean()) r.fail_type("icloudEnabled", enabled, "a boolean");
  SyncStateFile state;
  state.icloud_enabled = enabled.get<bool>();
  state.icloud_path = r.optional_string("icloudPath");
  if (const Json* at = r.find("switchedAtUnixMs"); at && at->is_number_integer())
    state.switched_at_ms = at->get<std::int64_t>();
  return state;
}

std::string sync_state_text(const SyncStateFile& state) {
  // Doubled braces are fmt's escape for a single one. Each optional member brings its own leading
  // comma and is left out when unset, so any mix stays valid: on, no path and moment 5 gives
  // icloudEnabled true, then switchedAtUnixMs 5.
  std::string text = fmt::format("{{\n  \"icloudEnabled\": {}", state.icloud_enabled ? "true" : "false");
  if (state.icloud_path) text += ",\n  \"icloudPath\": " + compact_json_text(Json(*state.icloud_path));
  if (state.switched_at_ms) text += fmt::format(",\n  \"switchedAtUnixMs\": {}", *state.switched_at_ms);
  text += "\n}";
  return text;
}

Result<SyncStateFile> read_sync_state(AppHandle& app) {
  auto path = sync_state_path(app);
  if (!path) return std::move(path).error();
  struct stat st;
  if (file_system().stat(*path, st) != 0) return SyncStateFile{};
  std::string bytes;
  if (int err = read_file_bytes(*path, bytes); err != 0)
    return io_error("Failed to read iCloud sync state", errno_code(err));
  try {
    return parse_sync_state(bytes);
  } catch (const std::exception& e) {
    return app_error("ICloudUnavailable", std::string("Failed to parse iCloud sync state: ") + e.what());
  }
}

Result<StartupSyncState> read_sync_state_at_startup(AppHandle& app) {
  auto path = sync_state_path(app);
  if (!path) return std::move(path).error();
  std::string bytes;
  struct stat st;
  int err = file_system().stat(*path, st);
  // One err carries the outcome of both steps, so a file that vanishes between stat and read is
  // still treated as missing below.
  if (err == 0) err = read_file_bytes(*path, bytes);
  // ENOTDIR means a parent in the path is no directory, so the file cannot exist either.
  if (err == ENOENT || err == ENOTDIR) return StartupSyncState{};
  std::string damage;
  // A directory or other special file in this place will not read better at the next start, so it
  // is handled like text that does not parse.
  if (err == EISDIR || err == kNotRegularFile) {
    damage = "Failed to read iCloud sync state: " + os_error_text(err);
  } else if (err != 0) {
    log_line(fmt::format("[icloud] Failed to read iCloud sync state: {}; it stays in place and the local vault opens "
                         "for this start",
                         os_error_text(err)));
    return StartupSyncState{{}, SyncStateReading::Unreadable};
  } else {
    try {
      return StartupSyncState{parse_sync_state(bytes), SyncStateReading::Read};
    } catch (const std::exception& e) {
      damage = std::string("Failed to parse iCloud sync state: ") + e.what();
    }
  }
  fs::path aside = *path;
  // At 1700000000000 ms the name ends in .damaged-1700000000000, which keeps files set aside at
  // different moments apart.
  aside += fmt::format(".damaged-{}", sync_now_unix_millis());
  // A failed rename costs only a log line: the result is SetAside either way, and the next start
  // meets the same file again.
  if (int renamed = file_system().rename_noreplace(*path, aside))
    log_line(fmt::format("[icloud] {}; it could not be kept aside: {}", damage, os_error_text(renamed)));
  else
    log_line(fmt::format("[icloud] {}; kept aside as {}, sync is off", damage, lossy_path_text(aside)));
  return StartupSyncState{{}, SyncStateReading::SetAside};
}

std::optional<std::int64_t> sync_switched_at_ms(AppHandle& app, const SyncStateFile& state) {
  // For a record without a moment, ask before writing the record again, since the write renews the
  // modification time used below.
  if (state.switched_at_ms) return state.switched_at_ms;
  auto path = sync_state_path(app);
  if (!path) return std::nullopt;
  return path_mtime_millis(*path);
}

Status write_sync_state(AppHandle& app, const SyncStateFile& state) {
  auto path = sync_state_path(app);
  if (!path) return std::move(path).error();
  fs::path dir = path->parent_path();
  if (int err = create_dir_all(dir); err != 0)
    return io_error("Failed to create app data directory", errno_code(err));
  std::string text;
  try {
    // Encoded before the file is touched, so a failure here leaves the stored record as it was.
    text = sync_state_text(state);
  } catch (const std::exception& e) {
    return app_error("ICloudUnavailable", std::string("Failed to encode sync state: ") + e.what());
  }
  // A file torn by a crash would make every later start fail on its parse error.
  if (auto written = atomic_write_bytes(dir, *path, text); !written) {
    const Json& details = written.error().details;
    // Prefers the system's own text from the details, so the message does not wrap one finished
    // sentence in another; without that entry the whole message is used.
    std::string system = details.is_object() ? details.value("error", written.error().message) : written.error().message;
    return io_error_text("Failed to write iCloud sync state", system);
  }
  return ok_status();
}

}  // namespace velmor
