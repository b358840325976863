/*
 * Recognises a vault folder, a bare folder of JSON pages or a parent of a vault, and copies its
 * notes into the current vault. migrate_vault() resolves the selection, has detect_vault_source()
 * classify it, takes the write hold and refuses overlapping folders before it copies. A bare
 * folder goes through copy_json_files_no_overwrite(), which clears folder ids; a vault goes
 * through recursive merges and single-file copies. Imported files all end in place_new_file(). The
 * first hard error stops the run and leaves the files already copied, which a repeated run then
 * counts as skipped.
 */
#include "sync/migrate_vault.h"

#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "order/order_edits.h"
#include "order/page_order.h"
#include "shell/file_system.h"
#include "shell/fs_util.h"
#include "shell/vault_switch_gate.h"
#include "user_files/user_files.h"
#include "sync/sync_services.h"
#include "sync/vault_files.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"
#include "vault/page_file.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

// Every copy below reads only inside the chosen folder: a directory link is never entered and
// a file link is taken only when its target lies inside the folder.
struct Scope {
  fs::path selection;  // canonical
};

// Compares whole components, so /a/notes2 is not inside /a/notes although the text begins the
// same. Equal paths count as inside. The disk is not consulted: both paths should be canonical,
// and a trailing slash on `dir` would add an empty component that matches nothing below it.
bool lexically_inside(const fs::path& path, const fs::path& dir) {
  auto p = path.begin();
  for (auto d = dir.begin(); d != dir.end(); ++d, ++p)
    if (p == path.end() || *p != *d) return false;
  return true;
}

// lstat keeps a link to a directory from passing as a directory.
bool real_dir(const fs::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A dangling link counts as something too, since lstat looks at the link and not at its target.
bool anything_at(const fs::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// realpath resolves the whole chain of links, so a link inside the folder that points to another
// link leading out is caught. A broken link or a loop cannot be resolved and counts as outside.
bool link_target_inside(const fs::path& link, const Scope& scope) {
  char buffer[PATH_MAX];
  if (!::realpath(link.c_str(), buffer)) return false;
  return lexically_inside(fs::path(buffer), scope.selection);
}

void log_passed_link(const fs::path& path) {
  log_line("[migrate_vault] Skipped a link that leads outside the selected folder: " + lossy_path_text(path));
}

// "Note.JSON" matches; "a.json.bak" does not, and neither does ".json", whose only dot starts a
// hidden name.
bool json_extension(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == "json";
}

// Puts a flushed temporary file beside `target` in place: never over another file, except
// over a torn page when `replace` says so. A crash mid-copy leaves only the temporary file
// (swept at a later start), never a torn page under the final name. `copied_mode`: the
// source's permission bits, kept exactly; none gives a new file's.
int place_new_file(const fs::path& target, bool replace, const std::function<int(int fd)>& fill,
                   std::optional<mode_t> copied_mode) {
  // The temporary file shares the target's directory so that the rename stays within one file
  // system, where it is atomic.
  const fs::path temp = target.parent_path() / temp_file_name_for(target);
  UniqueFd out(open_file(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, copied_mode.value_or(0666)));
  if (!out.valid()) return errno;
  int err = fill(out.get());
  // The umask cuts the mode given at creation: under 022, a 0664 source would come out as 0644.
  // fchmod is not subject to it.
  if (err == 0 && copied_mode && ::fchmod(out.get(), *copied_mode) != 0) err = errno;
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // empty or partial file.
  if (err == 0) err = sync_fd(out.get());
  // The no-replace rename is what really protects an existing file. The callers' earlier checks
  // only save work, because a file can still appear between their check and this step; they count
  // the resulting EEXIST as skipped.
  if (err == 0) err = replace ? file_system().rename(temp, target) : file_system().rename_noreplace(temp, target);
  if (err != 0) {
    discard_temp_file(temp);
    return err;
  }
  // The rename itself lives in the directory, so that is synced too; by now the file is in place,
  // and the copy counts as done either way.
  sync_dir_best_effort(target.parent_path());
  return 0;
}

// Creates `target` with the source's bytes and permission bits. EEXIST when something appeared
// there meanwhile. A named pipe or a device in the source is refused: its open or its reads could
// wait forever.
std::error_code copy_new_file(const fs::path& source, const fs::path& target, bool replace = false) {
  // `st` is filled along with the open and supplies the permission bits handed on below, including
  // setuid, setgid and sticky through the 07777 mask.
  UniqueFd in;
  struct stat st;
  if (auto error = open_regular_file(source, FinalLink::Follow, in, &st)) return error;
  int err = place_new_file(
      target, replace,
      [&](int out) {
        char buffer[1 << 16];
        for (;;) {
          ssize_t n = ::read(in.get(), buffer, sizeof buffer);
          // End of file; an empty source gets here on the first read and gives an empty target.
          if (n == 0) return 0;
          if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
          }
          if (int err = write_all(out, std::string_view(buffer, static_cast<size_t>(n))); err != 0) return err;
        }
      },
      st.st_mode & 07777);
  return err == 0 ? std::error_code{} : errno_code(err);
}

// No mode is passed on, so the file gets a new file's permissions and not those of the page it
// came from.
int write_new_file(const fs::path& target, std::string_view bytes, bool replace = false) {
  return place_new_file(target, replace, [&](int out) { return write_all(out, bytes); }, std::nullopt);
}

// The parser reports bad input by throwing; the parsed page is dropped, since only the verdict
// matters here.
bool reads_as_page(std::string_view bytes) {
  try {
    (void)read_page_file(bytes);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// A page file at `target` that does not read as a page, where the source does: a copy an
// earlier import left torn when it was cut short. It is replaced; anything else there stays.
bool torn_page_to_replace(const fs::path& target, const fs::path& source) {
  if (!json_extension(target.filename().string())) return false;
  struct stat st;
  // A missing target gives false and is then copied as new; a link or directory in that place is
  // not replaced either.
  if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::string existing, wanted;
  // A target that cannot be read is not proven torn, so it stays.
  if (read_file_bytes(target, existing) != 0 || reads_as_page(existing)) return false;
  // The source has to parse as well: otherwise one unreadable page would replace another. The read
  // returns an error value, hence the negation.
  return !read_regular_file_at_most(source, FinalLink::Follow, SIZE_MAX, wanted) && reads_as_page(wanted);
}

// The bytes of a damaged page about to be replaced are kept beside it under a conflict name, as a
// sync conflict's losing copy is: they may hold what no other copy has.
Status keep_damaged_page_aside(const fs::path& target) {
  // Runs before the replacing copy, and the callers stop on its failure, so the damaged bytes are
  // not overwritten until a second copy exists.
  if (auto kept = copy_file_atomic(target, free_conflict_copy_path(target, sync_now_unix_millis())); !kept)
    return app_error(kept.error().code, "Keep damaged page: " + kept.error().message, kept.error().details);
  return ok_status();
}

struct Entry {
  std::string name;
  fs::path path;
};

// Reads the complete listing before the caller copies anything, so no directory handle stays open
// through the recursion.
Result<std::vector<Entry>> list_dir(const fs::path& dir, const char* context) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return io_error(context, errno_code(errno));
  std::vector<Entry> entries;
  for (;;) {
    // readdir returns null both at the end and on failure; only errno tells them apart, so it is
    // cleared before each call and saved before closedir.
    errno = 0;
    dirent* e = ::readdir(d);
    if (!e) {
      int err = errno;
      ::closedir(d);
      if (err) return io_error("Read source vault entry", errno_code(err));
      return entries;
    }
    std::string_view name = e->d_name;
    if (name != "." && name != "..") entries.push_back({std::string(name), dir / e->d_name});
  }
}


Status copy_dir_merge_no_overwrite(const fs::path& source, const fs::path& destination, MigrateCounters& counters,
                                   const Scope& scope) {
  struct stat st;
  if (::lstat(source.c_str(), &st) != 0) {
    // Parts of a vault are optional: a source without this directory has nothing to copy and is no
    // error.
    if (errno == ENOENT) return ok_status();
    return io_error("Inspect source vault directory", errno_code(errno));
  }
  if (S_ISLNK(st.st_mode)) {
    if (::stat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ok_status();  // never entered
    // A dangling link is treated like a missing directory. Past this point `st` describes the
    // link's target, so a link to a file fails the directory test below.
    if (::stat(source.c_str(), &st) != 0) return ok_status();
  }
  if (!S_ISDIR(st.st_mode))
    return app_error("InvalidVault", "Expected a directory while migrating vault data",
                     Json{{"path", lossy_path_text(source)}});
  if (int err = create_dir_all(destination); err != 0) return io_error("Create vault directory", errno_code(err));
  auto entries = list_dir(source, "Read source vault directory");
  if (!entries) return std::move(entries).error();
  for (const auto& entry : *entries) {
    const fs::path target = destination / entry.name;
    struct stat own;
    if (::lstat(entry.path.c_str(), &own) != 0) return io_error("Inspect source vault entry", errno_code(errno));
    if (S_ISDIR(own.st_mode)) {
      if (auto merged = copy_dir_merge_no_overwrite(entry.path, target, counters, scope); !merged) return merged;
      continue;
    }
    if (S_ISLNK(own.st_mode)) {
      struct stat followed;
      if (::stat(entry.path.c_str(), &followed) != 0) return io_error("Inspect source vault entry", errno_code(errno));
      // Passed links are logged but enter neither counter.
      if (S_ISDIR(followed.st_mode) || !link_target_inside(entry.path, scope)) {
        log_passed_link(entry.path);
        continue;
      }
    }
    // If the target holds half a page and the source a whole one, the half is kept aside, the copy
    // runs with `replace` set, and the page counts as imported.
    const bool torn = torn_page_to_replace(target, entry.path);
    if (!torn && anything_at(target)) {
      ++counters.skipped;
      continue;
    }
    if (torn)
      if (Status kept = keep_damaged_page_aside(target); !kept) return kept;
    auto err = copy_new_file(entry.path, target, torn);
    // Something took the name after the check above; it wins, as any existing file does.
    if (err == std::errc::file_exists) {
      ++counters.skipped;
      continue;
    }
    if (err) return io_error("Copy vault file", err);
    ++counters.imported;
  }
  return ok_status();
}

// Takes only the JSON files directly in `source`; subfolders are not entered. Unlike the recursive
// merge it reads each file whole, because a page may have to be rewritten.
Status copy_json_files_no_overwrite(const fs::path& source, const fs::path& destination, MigrateCounters& counters,
                                    const Scope& scope) {
  struct stat st;
  if (::stat(source.c_str(), &st) != 0) {
    if (errno == ENOENT) return ok_status();
    return io_error("Inspect source vault directory", errno_code(errno));
  }
  if (!S_ISDIR(st.st_mode))
    return app_error("InvalidVault", "Expected a directory while migrating vault data",
                     Json{{"path", lossy_path_text(source)}});
  if (int err = create_dir_all(destination); err != 0) return io_error("Create vault directory", errno_code(err));
  auto entries = list_dir(source, "Read source vault entry");
  if (!entries) return std::move(entries).error();
  for (const auto& entry : *entries) {
    struct stat own;
    if (::lstat(entry.path.c_str(), &own) != 0) return io_error("Inspect source vault entry", errno_code(errno));
    if (!json_extension(entry.name) || !(S_ISREG(own.st_mode) || S_ISLNK(own.st_mode))) continue;
    if (S_ISLNK(own.st_mode)) {
      struct stat followed;
      // A broken link, a link to anything but a regular file and a link leading outside all end
      // here, and the import goes on.
      if (::stat(entry.path.c_str(), &followed) != 0 || !S_ISREG(followed.st_mode) ||
          !link_target_inside(entry.path, scope)) {
        log_passed_link(entry.path);
        continue;
      }
    }
    const fs::path target = destination / entry.name;
    const bool torn = torn_page_to_replace(target, entry.path);
    if (!torn && anything_at(target)) {
      ++counters.skipped;
      continue;
    }
    if (torn)
      if (Status kept = keep_damaged_page_aside(target); !kept) return kept;
    std::string bytes;
    if (auto err = read_regular_file_at_most(entry.path, FinalLink::Follow, SIZE_MAX, bytes))
      return io_error("Read source vault file", err);
    std::optional<std::string> rewritten;
    try {
      PageFile page = read_page_file(bytes);
      // Only the pages come along from a bare folder, not the folder records, so an id kept here
      // would name a folder this import does not bring. A page without one keeps its exact bytes.
      if (page.folder_id) {
        page.folder_id.reset();
        // The inner try turns a failed serialization into an error. Without it the outer handler
        // would take the page for a non-page and copy it with its folder id.
        try {
          rewritten = page_file_pretty_text(page);
        } catch (const std::exception& e) {
          return serde_error("Serialize migrated page", e.what());
        }
      }
    } catch (const std::exception&) {
      // Not a page file: copied as it is.
    }
    int err = write_new_file(target, rewritten ? *rewritten : bytes, torn);
    if (err == EEXIST) {
      ++counters.skipped;
      continue;
    }
    if (err != 0) return io_error(rewritten ? "Write migrated page file" : "Copy vault file", errno_code(err));
    if (rewritten) log_line("[migrate_vault] Case B normalized folder_id -> null for " + lossy_path_text(target));
    ++counters.imported;
  }
  return ok_status();
}

// For single files such as the order files. An existing destination stays whatever it holds: the
// torn-page check is not applied here.
Status copy_file_if_absent(const fs::path& source, const fs::path& destination, MigrateCounters& counters,
                           const Scope& scope) {
  struct stat st;
  if (::stat(source.c_str(), &st) != 0) {
    if (errno == ENOENT) return ok_status();
    return io_error("Inspect source vault file", errno_code(errno));
  }
  if (!S_ISREG(st.st_mode))
    return app_error("InvalidVault", "Expected a file while migrating vault data",
                     Json{{"path", lossy_path_text(source)}});
  struct stat own;
  // The stat above followed the link, so a second look at the entry itself is needed to see
  // whether it is one.
  if (::lstat(source.c_str(), &own) == 0 && S_ISLNK(own.st_mode) && !link_target_inside(source, scope)) {
    log_passed_link(source);
    return ok_status();
  }
  if (anything_at(destination)) {
    ++counters.skipped;
    return ok_status();
  }
  if (int err = create_dir_all(destination.parent_path()); err != 0)
    return io_error("Create vault directory", errno_code(err));
  auto err = copy_new_file(source, destination);
  if (err == std::errc::file_exists) {
    ++counters.skipped;
    return ok_status();
  }
  if (err) return io_error("Copy vault file", err);
  ++counters.imported;
  return ok_status();
}

bool holds_pages_folder(const fs::path& dir) {
  return real_dir(dir / kPagesDirName) || real_dir(dir / kLegacyPagesDirName);
}

}  // namespace

// The first match wins: a pages folder inside the selection, then a JSON file directly in it, then
// a child folder that holds a pages folder. A vault root with stray JSON files beside its pages
// folder is therefore still taken as a vault.
std::optional<VaultSource> detect_vault_source(const fs::path& selection) {
  const std::string text = lossy_path_text(selection);
  if (holds_pages_folder(selection)) {
    log_line("[migrate_vault] Detected Case A vault root: " + text);
    return VaultSource{VaultSource::VaultRoot, selection};
  }
  log_line("[migrate_vault] Case B check: scanning directory for .json files: " + text);
  bool matched = false;
  if (DIR* d = ::opendir(selection.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      fs::path entry = selection / e->d_name;
      struct stat st;
      if (::lstat(entry.c_str(), &st) != 0) {
        log_line(fmt::format("[migrate_vault] Case B check: failed to inspect entry type {}: {}", lossy_path_text(entry),
                             os_error_text(errno)));
        continue;
      }
      bool file = S_ISREG(st.st_mode), link = S_ISLNK(st.st_mode), ext = json_extension(name);
      // Judged by name and type alone; a link's target is checked later, when the file is copied.
      matched = ext && (file || link);
      log_line(fmt::format("[migrate_vault] Case B check entry: path={} file={} symlink={} json_ext={} matched={}",
                           lossy_path_text(entry), file, link, ext, matched));
      if (matched) break;
    }
    ::closedir(d);
  } else {
    log_line("[migrate_vault] Case B check: failed to read directory " + text);
  }
  log_line(fmt::format("[migrate_vault] Case B check result: directory={} matched={}", text, matched));
  if (matched) {
    log_line("[migrate_vault] Detected Case B pages directory: " + text);
    return VaultSource{VaultSource::PagesFolder, selection};
  }
  DIR* d = ::opendir(selection.c_str());
  if (!d) {
    log_line("[migrate_vault] Case C check: failed to read parent directory " + text);
    return std::nullopt;
  }
  std::optional<VaultSource> found;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    fs::path entry = selection / e->d_name;
    // Looks one level down only. With several vaults side by side, the first in directory order is
    // taken, and that order is not sorted.
    if (real_dir(entry) && holds_pages_folder(entry)) {
      log_line("[migrate_vault] Detected Case C child vault root: " + lossy_path_text(entry));
      found = VaultSource{VaultSource::VaultRoot, entry};
      break;
    }
  }
  ::closedir(d);
  if (!found) log_line("[migrate_vault] No vault source detected for selection " + text);
  return found;
}

Result<MigrateVaultResponse> migrate_vault(AppState& state, const std::string& path) {
  // c_str() ends at the first NUL, so the checks below would look at a shorter path than the one
  // given.
  if (path.find('\0') != std::string::npos) return app_error("InvalidVault", "Invalid folder: path contains a NUL byte");
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return app_error("InvalidVault", "Invalid folder: " + os_error_text(errno));
  if (!S_ISDIR(st.st_mode)) return app_error("InvalidVault", "Selected path is not a directory");
  fs::path selection = path;
  char buffer[PATH_MAX];
  // Resolved here because the link and overlap checks compare it with realpath output. If
  // resolving fails, the path stays as given.
  if (::realpath(path.c_str(), buffer)) selection = buffer;
  auto source = detect_vault_source(selection);
  if (!source) return app_error("InvalidVault", "No velmor notes found at that location");
  auto read_root = get_vault_root(state);
  if (!read_root) return std::move(read_root).error();
  // A copy into the vault waits for a sync switch's last copies, as every vault writer does, and
  // then lands in the vault switched to.
  VaultWriteHold hold(state, *read_root);
  // Taken from the hold and not from `read_root`, which may be out of date once the wait is over.
  const fs::path& root = hold.root();
  // Copying a folder into itself (or the vault into a folder inside it) would feed the copy
  // its own output.
  fs::path canonical_root = ::realpath(root.c_str(), buffer) ? fs::path(buffer) : root;
  // Tested both ways: a selection /a is refused for a vault at /a/vault, and so is /a/vault/old.
  if (lexically_inside(canonical_root, selection) || lexically_inside(selection, canonical_root))
    return app_error("InvalidVault", "The selected folder overlaps the current vault");
  const Scope scope{selection};
  MigrateCounters counters;
  if (source->kind == VaultSource::PagesFolder) {
    if (auto copied = copy_json_files_no_overwrite(source->path, pages_dir(root), counters, scope); !copied)
      return std::move(copied).error();
  } else {
    const fs::path& s = source->path;
    // Folders, trash, images and order files are counted here and then dropped, so the response
    // speaks of pages alone.
    MigrateCounters unreported;
    // When both names exist, only the current one is read; either way the pages land in this
    // vault's pages directory.
    fs::path pages = real_dir(s / kPagesDirName) ? s / kPagesDirName : s / kLegacyPagesDirName;
    if (auto copied = copy_dir_merge_no_overwrite(pages, pages_dir(root), counters, scope); !copied)
      return std::move(copied).error();
    // A linked .app is passed over as a whole, because real_dir() does not follow links.
    if (real_dir(s / ".app")) {
      struct Step {
        const char* from;
        fs::path to;
      };
      for (const Step& step : {Step{"folders", folders_dir(root)}, Step{"trash", trash_dir(root)},
                               Step{"trash_folders", trash_folders_dir(root)}, Step{"assets", assets_dir(root)}})
        if (auto copied = copy_dir_merge_no_overwrite(s / ".app" / step.from, step.to, unreported, scope); !copied)
          return std::move(copied).error();
      // A vault that already has an order file keeps it, and the source's order is not merged in
      // by this step.
      if (auto copied = copy_file_if_absent(s / ".app/page-order.json", page_order_path(root), unreported, scope); !copied)
        return std::move(copied).error();
      if (auto copied = copy_file_if_absent(s / ".app/trash-order.json", trash_page_order_path(root), unreported, scope);
          !copied)
        return std::move(copied).error();
    }
  }
  (void)ensure_split_order_files(root, state.write_notices);
  // With ten pages, three of them already present, and five images, this reports seven imported
  // and three skipped.
  return MigrateVaultResponse{true, counters.imported, counters.skipped};
}

OrderedJson migrate_vault_response_to_json(const MigrateVaultResponse& r) {
  return OrderedJson{{"success", r.success}, {"importedCount", r.imported_count}, {"skippedCount", r.skipped_count}};
}

}  // namespace velmor
