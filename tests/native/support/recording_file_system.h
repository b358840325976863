#pragma once
// A file system that lets every call through to the system and keeps a trace of the renames and
// flushes, with the directory each flush reached (as the system names it), for tests of what
// a power cut could undo.
#include <mutex>
#include <string>
#include <vector>

#include "shell/file_system.h"

namespace velmor::testing {

struct FileCall {
  std::string op;    // "rename", "rename_noreplace", "sync" (a file) or "sync_dir"
  fs::path path;     // renames: the source; flushes: what was flushed
  fs::path target;   // renames only
  int result = 0;
};

class RecordingFileSystem final : public FileSystem {
 public:
  std::vector<FileCall> calls() const;

  int open(const fs::path& path, int flags, mode_t mode, int& fd) override { return system().open(path, flags, mode, fd); }
  int write_all(int fd, std::string_view bytes) override { return system().write_all(fd, bytes); }
  int sync(int fd) override;
  int rename(const fs::path& from, const fs::path& to) override;
  int rename_noreplace(const fs::path& from, const fs::path& to) override;
  int remove_file(const fs::path& path) override { return system().remove_file(path); }
  int remove_dir(const fs::path& path) override { return system().remove_dir(path); }
  int remove_tree(const fs::path& path) override { return system().remove_tree(path); }
  int make_dir(const fs::path& path, mode_t mode) override { return system().make_dir(path, mode); }
  int stat(const fs::path& path, struct stat& st) override { return system().stat(path, st); }
  int lstat(const fs::path& path, struct stat& st) override { return system().lstat(path, st); }
  DirListing list_dir(const fs::path& dir) override { return system().list_dir(dir); }
  int read_file(const fs::path& path, std::string& bytes) override { return system().read_file(path, bytes); }

 private:
  static FileSystem& system() { return system_file_system(); }
  void add(FileCall call);

  mutable std::mutex mutex_;
  std::vector<FileCall> calls_;
};

// Each successful rename of the trace that no later flush of its directory (and of the source's,
// when it moved between directories) follows, as "<op> <from> -> <to>: <directory>".
std::vector<std::string> renames_without_directory_flush(const std::vector<FileCall>& calls);

}  // namespace velmor::testing
