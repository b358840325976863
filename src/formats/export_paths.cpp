/*
 * Turns the untrusted strings of an export request into a root folder, file paths below it and an
 * overwrite mode, or into an error. An export first calls resolve_export_root, which touches the
 * disk and may create the bundle folder, and then passes the canonical root to
 * safe_join_export_relative for the individual files. The join and the name check work on text
 * alone, so links below the root are outside their view. The guard that runs before an export uses
 * the same two functions, which keeps its idea of a destination equal to the export's.
 */
#include "formats/export_paths.h"

#include <cerrno>
#include <sys/stat.h>

#include "json/ascii.h"
#include "json/utf8.h"
#include "order/file_sweep.h"
#include "shell/fs_util.h"
#include "vault/file_io.h"
#include "vault/path_rules.h"

namespace velmor {

namespace {

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

// There are three outcomes: an error, an empty optional for an absent or blank name, and the
// trimmed name, so that "  notes " gives "notes".
Result<std::optional<std::string>> check_bundle_dir_name(const std::optional<std::string>& bundle_dir_name) {
  if (!bundle_dir_name) return std::optional<std::string>();
  std::string_view trimmed = trim_unicode_whitespace(*bundle_dir_name);
  if (trimmed.empty()) return std::optional<std::string>();
  const Json details{{"bundleDirName", lossy_utf8(*bundle_dir_name)}};
  // A NUL would end the name early at the C library: no folder can have it.
  if (has_nul(trimmed)) return app_error("InvalidPath", "Export bundle folder name contains invalid path components", details);
  std::optional<std::string> name;
  for (const PathComponent& component : path_components(trimmed)) {
    if (component.kind != PathComponentKind::Normal)
      return app_error("InvalidPath", "Export bundle folder name contains invalid path components", details);
    // A second component proves that there was a separator: "a/b" sets the name to "a" and is
    // refused at "b".
    if (name) return app_error("InvalidPath", "Export bundle folder name must not contain path separators", details);
    name = std::string(component.text);
  }
  return name;
}

Result<fs::path> resolve_export_root(const std::string& target_dir, const std::optional<std::string>& bundle_dir_name) {
  if (has_nul(target_dir)) return app_error("InvalidPath", "Export folder not found");
  const CanonicalPath target_path = canonical_path(target_dir);
  if (target_path.error == ENOENT) return app_error("InvalidPath", "Export folder not found");
  if (target_path.error) return io_error("Resolve export folder", errno_code(target_path.error));
  // Points into target_path instead of copying, so target_path has to live until the function
  // returns.
  const fs::path* target = &target_path.path;
  struct stat st;
  // Resolving also succeeds for a plain file, so the type needs its own check before a folder is
  // created below it.
  if (::stat(target->c_str(), &st) != 0) return io_error("Read export folder", errno_code(errno));
  if (!S_ISDIR(st.st_mode)) return app_error("InvalidPath", "Export path must be a directory");

  // Checked before create_dir_all, so a refused name leaves no folder behind.
  auto name = check_bundle_dir_name(bundle_dir_name);
  if (!name) return std::move(name).error();
  if (!*name) return *target;

  const fs::path root = *target / **name;
  if (int create_err = create_dir_all(root)) return io_error("Create export root directory", errno_code(create_err));
  // The folder has to exist before it can be resolved, which is why creation comes first and the
  // containment check after it.
  const CanonicalPath canonical_root = canonical_path(root);
  if (canonical_root.error) return io_error("Resolve export root directory", errno_code(canonical_root.error));
  // A bundle name that already exists as a link to a folder elsewhere.
  if (!path_within(canonical_root.path, *target))
    return app_error("InvalidPath", "Resolved export folder escapes selected directory", Json{{"targetDir", lossy_utf8(target_dir)}});
  return canonical_root.path;
}

// Rebuilds the path part by part: "a//./b.md" below /out gives /out/a/b.md. The file need not
// exist.
Result<fs::path> safe_join_export_relative(const fs::path& root, const std::string& relative_path) {
  const Json details{{"relativePath", lossy_utf8(relative_path)}};
  // Appending an absolute path with the filesystem operator would discard the root. The parts
  // appended below are cut at slashes, so none of them can do that.
  if (!relative_path.empty() && relative_path.front() == '/') return app_error("InvalidPath", "Export path must be relative", details);
  if (has_nul(relative_path)) return app_error("InvalidPath", "Export path contains invalid components", details);
  fs::path joined = root;
  bool named = false;
  std::string_view rest = relative_path;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    // The last part needs its own case: npos + 1 wraps to 0, and the loop would read the same part
    // for ever.
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") return app_error("InvalidPath", "Export path contains invalid components", details);
    joined /= std::string(part);
    named = true;
  }
  // Paths such as "" or "./." add nothing to the root, and without this test the root folder
  // itself would be returned as the file.
  if (!named) return app_error("InvalidPath", "Export path must include a file name", details);
  return joined;
}

Result<ExportOverwriteMode> parse_export_overwrite_mode(const std::optional<std::string>& mode) {
  if (!mode) return ExportOverwriteMode::Skip;
  std::string lowered = ascii_lower(trim_unicode_whitespace(*mode));
  if (lowered.empty() || lowered == "skip") return ExportOverwriteMode::Skip;
  if (lowered == "overwrite") return ExportOverwriteMode::Overwrite;
  // The error carries the trimmed, lower-case text that was compared, not the caller's spelling.
  return app_error("InvalidOverwriteMode", "Unsupported overwrite mode", Json{{"overwriteMode", lossy_utf8(lowered)}});
}

}  // namespace velmor
