#pragma once
// A named pipe put where the program reads a file, with a watch that frees a reader caught in
// it: opening a pipe to read waits for a writer, so a read that does wait would hang the test
// run. After a few seconds the watch opens the pipe to write and closes it again, which ends the
// reader's wait, and remembers that it had to.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace velmor::testing {

class PipeWatch {
 public:
  explicit PipeWatch(std::filesystem::path path) : path_(std::move(path)) {
    made_ = ::mkfifo(path_.c_str(), 0600) == 0;
    watcher_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      if (cv_.wait_for(lock, std::chrono::seconds(5), [this] { return done_; })) return;
      while (!done_) {
        // Succeeds only while a reader waits in its open.
        int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          ::close(fd);
          unblocked_ = true;
        }
        cv_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; });
      }
    });
  }
  ~PipeWatch() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    watcher_.join();
  }
  PipeWatch(const PipeWatch&) = delete;
  PipeWatch& operator=(const PipeWatch&) = delete;

  bool made() const { return made_; }
  // Whether some reader waited on the pipe and had to be let go.
  bool unblocked() const { return unblocked_; }

 private:
  std::filesystem::path path_;
  bool made_ = false;
  std::atomic<bool> unblocked_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread watcher_;
};

}  // namespace velmor::testing
