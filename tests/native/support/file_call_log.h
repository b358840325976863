#pragma once
// File-system seams for tests that aim their faults: `FileCallLog` lets every call through and
// keeps its operation's name, so a test can pick the calls worth failing or killing at (the
// first and last of each kind) instead of trying each of thousands of like writes in turn;
// `KillAtFileCall` kills its own process with SIGKILL at one chosen call, before it runs, or for
// a write once half its bytes are written, as a kill in the middle of it would.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "shell/file_system.h"

namespace velmor::testing {

// Forwards every call to `next` and hands it the call's operation name first.
class FileCallHook : public FileSystem {
 public:
  int open(const fs::path& path, int flags, mode_t mode, int& fd) override { return before("open"), system().open(path, flags, mode, fd); }
  int write_all(int fd, std::string_view bytes) override {
    if (before("write")) (void)system().write_all(fd, bytes.substr(0, bytes.size() / 2)), die();
    return system().write_all(fd, bytes);
  }
  int sync(int fd) override { return before("sync"), system().sync(fd); }
  int rename(const fs::path& from, const fs::path& to) override { return before("rename"), system().rename(from, to); }
  int rename_noreplace(const fs::path& from, const fs::path& to) override {
    return before("rename_noreplace"), system().rename_noreplace(from, to);
  }
  int remove_file(const fs::path& path) override { return before("remove_file"), system().remove_file(path); }
  int remove_dir(const fs::path& path) override { return before("remove_dir"), system().remove_dir(path); }
  int remove_tree(const fs::path& path) override { return before("remove_tree"), system().remove_tree(path); }
  int make_dir(const fs::path& path, mode_t mode) override { return before("make_dir"), system().make_dir(path, mode); }
  int stat(const fs::path& path, struct stat& st) override { return before("stat"), system().stat(path, st); }
  int lstat(const fs::path& path, struct stat& st) override { return before("lstat"), system().lstat(path, st); }
  DirListing list_dir(const fs::path& dir) override { return before("list_dir"), system().list_dir(dir); }
  int read_file(const fs::path& path, std::string& bytes) override { return before("read_file"), system().read_file(path, bytes); }

 protected:
  // True when the call is the one to stop at; a write then writes half its bytes first.
  virtual bool at(const char* operation) = 0;
  [[noreturn]] static void die() {
    ::kill(::getpid(), SIGKILL);
    for (;;) ::pause();
  }

 private:
  static FileSystem& system() { return system_file_system(); }
  bool before(const char* operation) {
    if (!at(operation)) return false;
    if (std::string_view(operation) != "write") die();
    return true;
  }
};

class FileCallLog final : public FileCallHook {
 public:
  std::vector<std::string> operations() const {
    std::lock_guard lock(mutex_);
    return operations_;
  }

 protected:
  bool at(const char* operation) override {
    std::lock_guard lock(mutex_);
    operations_.emplace_back(operation);
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> operations_;
};

class KillAtFileCall final : public FileCallHook {
 public:
  explicit KillAtFileCall(std::size_t nth) : nth_(nth) {}

 protected:
  bool at(const char*) override {
    std::lock_guard lock(mutex_);
    return ++calls_ == nth_;
  }

 private:
  std::mutex mutex_;
  std::size_t nth_ = 0, calls_ = 0;
};

// The calls (counted from 1) worth aiming at in a trace: the first and the last of each run of
// like calls, so a download's thousand writes count as two and every other call as itself.
inline std::vector<std::size_t> distinct_calls(const std::vector<std::string>& operations) {
  std::vector<std::size_t> picked;
  for (std::size_t i = 0; i < operations.size(); ++i) {
    const bool first_of_run = i == 0 || operations[i] != operations[i - 1];
    const bool last_of_run = i + 1 == operations.size() || operations[i] != operations[i + 1];
    if (first_of_run || last_of_run) picked.push_back(i + 1);
  }
  return picked;
}

// The first and the last call of each operation in a trace: for a workload that repeats the same
// few calls per file, its first file's and its last file's.
inline std::vector<std::size_t> first_and_last_of_each(const std::vector<std::string>& operations) {
  std::map<std::string, std::pair<std::size_t, std::size_t>> seen;
  for (std::size_t i = 0; i < operations.size(); ++i) {
    auto [it, added] = seen.try_emplace(operations[i], i + 1, i + 1);
    if (!added) it->second.second = i + 1;
  }
  std::vector<std::size_t> picked;
  for (const auto& [op, calls] : seen) {
    picked.push_back(calls.first);
    if (calls.second != calls.first) picked.push_back(calls.second);
  }
  std::sort(picked.begin(), picked.end());
  return picked;
}

}  // namespace velmor::testing
