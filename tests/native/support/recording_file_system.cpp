/*
 * Passes flushes and renames to the system, records each with its result, and then searches such a
 * trace for renames whose directories were not flushed afterwards. Calls are recorded once they
 * return, so the trace is in order of completion, failures included.
 */
#include "support/recording_file_system.h"

#include <sys/stat.h>
#include <unistd.h>

namespace velmor::testing {

namespace {

// The directory as the system names it, for comparing with what a descriptor points at.
fs::path system_name(const fs::path& dir) {
  // Resolves symbolic links, since the flush side of the comparison comes from /proc with links
  // resolved. On an error the path is used as given.
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(dir, ec);
  return ec ? dir : canonical;
}

}  // namespace

std::vector<FileCall> RecordingFileSystem::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void RecordingFileSystem::add(FileCall call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

int RecordingFileSystem::sync(int fd) {
  int result = system().sync(fd);
  std::error_code ec;
  // A flush knows only its descriptor, so the path is read back from /proc while the descriptor is
  // still open.
  fs::path target = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  struct stat st;
  bool dir = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  add({dir ? "sync_dir" : "sync", target, {}, result});
  return result;
}

int RecordingFileSystem::rename(const fs::path& from, const fs::path& to) {
  int result = system().rename(from, to);
  add({"rename", from, to, result});
  return result;
}

int RecordingFileSystem::rename_noreplace(const fs::path& from, const fs::path& to) {
  int result = system().rename_noreplace(from, to);
  add({"rename_noreplace", from, to, result});
  return result;
}

std::vector<std::string> renames_without_directory_flush(const std::vector<FileCall>& calls) {
  std::vector<std::string> missing;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const FileCall& call = calls[i];
    // The prefix matches both rename operations; a failed one moved nothing that needs flushing.
    if (!call.op.starts_with("rename") || call.result != 0) continue;
    std::vector<fs::path> dirs{system_name(call.target.parent_path())};
    // A move from /a/x to /b/y needs both /b and /a flushed; if only /b was, the report names /a.
    if (fs::path source = system_name(call.path.parent_path()); source != dirs.front()) dirs.push_back(source);
    for (const fs::path& dir : dirs) {
      bool flushed = false;
      // Starts after the rename, as an earlier flush can't cover it. One later flush may serve
      // several renames.
      for (std::size_t j = i + 1; j < calls.size() && !flushed; ++j)
        flushed = calls[j].op == "sync_dir" && calls[j].result == 0 && calls[j].path == dir;
      if (!flushed)
        missing.push_back(call.op + " " + call.path.string() + " -> " + call.target.string() + ": " + dir.string());
    }
  }
  return missing;
}

}  // namespace velmor::testing
