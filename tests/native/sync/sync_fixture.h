#pragma once
// Stand-ins for the machine under the sync code (container, clock, change source, threads) and
// a helper that plays the sync client and the other machine on the container folder.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/file_system.h"
#include "support/fake_app.h"
#include "sync/change_watcher.h"
#include "sync/sync_progress.h"
#include "sync/sync_services.h"
#include "vault/vault_paths.h"
#include "../vault/vault_test_util.h"

namespace velmor::testing {

class FakeContainer : public CloudContainer {
 public:
  std::optional<std::string> root() override {
    std::lock_guard<std::mutex> l(mutex);
    return value;
  }
  void set(std::optional<std::string> root) {
    std::lock_guard<std::mutex> l(mutex);
    value = std::move(root);
  }
  std::mutex mutex;
  std::optional<std::string> value;
};

// A clock that moves only when told; sleeps advance it and run the test's hook.
class FakeClock : public SyncClock {
 public:
  std::chrono::steady_clock::time_point now() override {
    std::lock_guard<std::mutex> l(mutex);
    return current;
  }
  void sleep_for(std::chrono::milliseconds d) override {
    std::function<void(int)> hook;
    int n;
    {
      std::lock_guard<std::mutex> l(mutex);
      current += d;
      n = ++sleeps;
      hook = on_sleep;
    }
    if (hook) hook(n);
  }
  void advance(std::chrono::milliseconds d) {
    std::lock_guard<std::mutex> l(mutex);
    current += d;
  }
  std::mutex mutex;
  std::chrono::steady_clock::time_point current = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  int sleeps = 0;
  std::function<void(int)> on_sleep;
};

// Threads the sync code starts, joined when the test ends so none outlives its state.
class TrackedThreads {
 public:
  ~TrackedThreads() { join_all(); }
  bool start(std::function<void()> body) {
    std::lock_guard<std::mutex> l(mutex_);
    threads_.emplace_back(std::move(body));
    return true;
  }
  void join_all() {
    for (;;) {
      std::thread t;
      {
        std::lock_guard<std::mutex> l(mutex_);
        if (threads_.empty()) return;
        t = std::move(threads_.front());
        threads_.pop_front();
      }
      if (t.joinable()) t.join();
    }
  }

 private:
  std::mutex mutex_;
  std::deque<std::thread> threads_;
};

// The program's data directory, the container and the fakes, wired into the command table.
struct SyncHarness : CommandHarness {
  explicit SyncHarness(bool signed_in = true) {
    container_dir = temp.path() / "cloud";
    if (signed_in) {
      fs::create_directories(container_dir);
      container->set(container_dir.string());
    }
    SyncServices services;
    services.container = container;
    services.clock = clock;
    services.start_thread = [this](std::function<void()> body) { return threads.start(std::move(body)); };
    set_sync_services(services);
    reset_sync_operation_state_for_test();
  }
  ~SyncHarness() {
    stop_icloud_watcher();
    threads.join_all();
    set_sync_services({});
  }
  fs::path docs() const { return container_dir / "Documents"; }
  fs::path local_vault() const { return data_dir / "vault"; }
  void write_sync_state_file(const std::string& text) {
    fs::create_directories(data_dir);
    write_text(data_dir / "sync_state.json", text);
  }
  std::vector<Json> payloads(const std::string& event) {
    std::vector<Json> out;
    for (const auto& e : app.events())
      if (e.event == event) out.push_back(e.payload);
    return out;
  }
  std::vector<std::string> phases() {
    std::vector<std::string> out;
    for (const auto& p : payloads("icloud-sync-progress")) out.push_back(p["phase"]);
    return out;
  }
  // Runs a switch command and waits for its worker to end.
  CallOutcome switch_and_wait(const std::string& command) {
    CallOutcome out = call(command);
    threads.join_all();
    return out;
  }

  fs::path container_dir;
  std::shared_ptr<FakeContainer> container = std::make_shared<FakeContainer>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  TrackedThreads threads;
};

// Lets every call through to the system but those that read one file: its metadata ("stat") or
// its bytes ("read"), which fail with the chosen errno, as a passing fault of the disk, the
// descriptor table or the permissions would.
class FailingFile final : public FileSystem {
 public:
  FailingFile(fs::path file, std::string operation, int error)
      : file_(std::move(file)), operation_(std::move(operation)), error_(error) {}
  int open(const fs::path& p, int flags, mode_t mode, int& fd) override { return sys().open(p, flags, mode, fd); }
  int write_all(int fd, std::string_view bytes) override { return sys().write_all(fd, bytes); }
  int sync(int fd) override { return sys().sync(fd); }
  int rename(const fs::path& from, const fs::path& to) override { return sys().rename(from, to); }
  int rename_noreplace(const fs::path& from, const fs::path& to) override { return sys().rename_noreplace(from, to); }
  int remove_file(const fs::path& p) override { return sys().remove_file(p); }
  int remove_dir(const fs::path& p) override { return sys().remove_dir(p); }
  int remove_tree(const fs::path& p) override { return sys().remove_tree(p); }
  int make_dir(const fs::path& p, mode_t mode) override { return sys().make_dir(p, mode); }
  int stat(const fs::path& p, struct stat& st) override { return fails("stat", p) ? error_ : sys().stat(p, st); }
  int lstat(const fs::path& p, struct stat& st) override { return fails("stat", p) ? error_ : sys().lstat(p, st); }
  DirListing list_dir(const fs::path& dir) override { return sys().list_dir(dir); }
  int read_file(const fs::path& p, std::string& bytes) override {
    return fails("read", p) ? error_ : sys().read_file(p, bytes);
  }
  int failures() const { return failures_.load(); }

 private:
  bool fails(std::string_view operation, const fs::path& p) {
    if (operation != operation_ || p != file_) return false;
    ++failures_;
    return true;
  }
  static FileSystem& sys() { return system_file_system(); }
  fs::path file_;
  std::string operation_;
  int error_;
  std::atomic<int> failures_{0};
};

// The seam replaced for one scope.
struct ScopedFileSystem {
  explicit ScopedFileSystem(FileSystem& replacement) { set_file_system_for_testing(&replacement); }
  ~ScopedFileSystem() { set_file_system_for_testing(nullptr); }
};

inline std::string page_json(const std::string& id, const std::string& title) {
  return page_file_pretty_text(sample_page(id, title));
}

inline void set_mtime(const fs::path& path, std::chrono::seconds since_epoch) {
  fs::last_write_time(path, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(since_epoch)));
}

// Plays the sync client and the other machine: changes that arrive in the container folder.
class OtherMachine {
 public:
  explicit OtherMachine(fs::path vault) : vault_(std::move(vault)) {}
  fs::path note(const std::string& id) const { return vault_ / "velmor_pages" / (id + ".json"); }
  void write_note(const std::string& id, const std::string& title) {
    fs::create_directories(note(id).parent_path());
    write_text(note(id), page_json(id, title));
  }
  // The forms sync clients give the losing copy of a file changed on two machines.
  enum class CopyStyle { Numbered, Parenthesised, Syncthing };
  fs::path conflict_copy(const std::string& id, const std::string& title, CopyStyle style) {
    std::string name = style == CopyStyle::Numbered        ? id + " 2.json"
                       : style == CopyStyle::Parenthesised ? id + " (conflict).json"
                                                           : id + ".sync-conflict-20261215-101010-ABCDEFG.json";
    fs::path path = vault_ / "velmor_pages" / name;
    write_text(path, page_json(id, title));
    return path;
  }
  void remove_note(const std::string& id) { fs::remove(note(id)); }
  void write_order_copy(const std::string& name, const std::string& text) { write_text(vault_ / ".app" / name, text); }
  // The folder goes away (the drive unmounted, the client signed out) and comes back.
  void take_away() { fs::rename(vault_, parked()); }
  void bring_back() { fs::rename(parked(), vault_); }

 private:
  fs::path parked() const { return vault_.parent_path() / (vault_.filename().string() + ".away"); }
  fs::path vault_;
};

}  // namespace velmor::testing

namespace velmor::testing {
// Polls until the condition holds or the time is up.
template <class F>
bool waitable_until(F condition, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}
}  // namespace velmor::testing
