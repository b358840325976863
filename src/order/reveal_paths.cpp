/*
 * Shows vault paths in the desktop's file manager, one at a time and in the order given. The vault
 * root is made canonical once, and each path is resolved before it is compared with that root, so
 * symlinks and ".." are followed first. A path that fails at some step is logged and skipped,
 * while a missing or unresolvable root fails the whole call.
 */
#include "order/reveal_paths.h"

#include <cerrno>
#include <fmt/format.h>
#include <sys/stat.h>

#include "shell/file_system.h"
#include "order/file_sweep.h"
#include "shell/fs_util.h"
#include "vault/file_io.h"

namespace velmor {

namespace {

// The two paths are equal when the target exists. For a missing /v/a/x.md, `checked` is the
// canonical /v/a and `shown` is x.md below it.
struct ResolvedTarget {
  fs::path checked;  // what the containment check looks at
  fs::path shown;    // what the file manager gets
};

// The canonical form of the target; when the target does not exist, the canonical form of its
// parent is checked and the target's name below it is what would be shown.
Result<ResolvedTarget> resolve_reveal_target(const fs::path& target) {
  struct stat st;
  // Follows links, so a dangling symlink takes the route through its parent.
  if (file_system().stat(target, st) == 0) {
    CanonicalPath resolved = canonical_path(target);
    if (resolved.error) return io_error("Resolve reveal path", errno_code(resolved.error));
    return ResolvedTarget{resolved.path, resolved.path};
  }
  fs::path parent = target.parent_path();
  // A bare name has an empty parent, and the file system root is its own parent; neither leaves a
  // directory to check.
  if (parent.empty() || parent == target) return app_error("InvalidPath", "Reveal path has no parent directory");
  CanonicalPath resolved = canonical_path(parent);
  if (resolved.error) return io_error("Resolve reveal parent path", errno_code(resolved.error));
  return ResolvedTarget{resolved.path, resolved.path / target.filename()};
}

Status reveal_one(AppHandle& app, const fs::path& shown) {
  struct stat st;
  // Nothing exists there to show (the parent passed the containment check).
  if (file_system().stat(shown, st) != 0) return app_error("IoError", "Reveal path command failed");
  const bool directory = S_ISDIR(st.st_mode);
  auto failed = app.reveal_in_file_manager(shown, directory ? RevealMode::OpenFolder : RevealMode::ShowInFolder);
  if (!failed) return ok_status();
  // The launcher's own text is passed on only when it could not be started; once started, a
  // failure gets the general message.
  if (!failed->started) return io_error_text(directory ? "Open directory in Finder" : "Reveal file in Finder", failed->text);
  return app_error("IoError", "Reveal path command failed");
}

}  // namespace

Result<std::uint32_t> reveal_vault_paths(AppHandle& app, AppState& state, const std::vector<std::string>& paths) {
  auto root = get_vault_root(state);
  if (!root) return std::move(root).error();
  CanonicalPath canonical_root = canonical_path(*root);
  if (canonical_root.error) return io_error("Resolve vault root", errno_code(canonical_root.error));

  std::uint32_t shown_count = 0;
  for (const std::string& text : paths) {
    // System calls read a path only up to its first NUL, so the path they act on would be shorter
    // than the text given.
    if (text.find('\0') != std::string::npos) {
      log_line("[reveal] Skipping path (resolve failed): Reveal path contains a NUL byte");
      continue;
    }
    const fs::path given(text);
    const fs::path target = given.is_absolute() ? given : *root / given;
    auto resolved = resolve_reveal_target(target);
    if (!resolved) {
      log_line(fmt::format("[reveal] Skipping path (resolve failed): {}", resolved.error().message));
      continue;
    }
    if (!path_within(resolved->checked, canonical_root.path)) {
      log_line(fmt::format("[reveal] Skipping path outside vault root: {}", lossy_path_text(target)));
      continue;
    }
    if (Status revealed = reveal_one(app, resolved->shown); !revealed) {
      log_line(fmt::format("[reveal] Failed to reveal path {}: {}", lossy_path_text(target), revealed.error().message));
      continue;
    }
    ++shown_count;
  }
  // Zero is still a success: it means that no path could be shown.
  return shown_count;
}

}  // namespace velmor
