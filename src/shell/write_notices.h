#pragma once
// The program's own writes into the vault, announced as they are made, so that whoever must tell
// them from outside changes (sync's echo filter) learns of them without the writers knowing who
// listens. A write is announced before it reaches the disk, so a watcher that sees the change
// already knows it is ours, and withdrawn when it fails.
#include <chrono>
#include <filesystem>
#include <functional>
#include <shared_mutex>
#include <vector>

namespace velmor {

namespace fs = std::filesystem;

enum class WriteNoticeKind {
  Written,    // the path is being written (or removed) by us at `at`
  Withdrawn,  // that write failed: the path is not ours after all
};

struct WriteNotice {
  WriteNoticeKind kind = WriteNoticeKind::Written;
  fs::path path;
  std::chrono::steady_clock::time_point at;
};

using WriteSubscriber = std::function<void(const WriteNotice&)>;

// Writers on pool threads announce at once; subscribing takes the list for itself.
struct WriteNotices {
  std::shared_mutex lock;
  std::vector<WriteSubscriber> subscribers;
};

// A subscriber is called on the writer's thread, before the write goes on: it must be quick and
// must not subscribe or announce itself.
void subscribe_to_writes(WriteNotices& notices, WriteSubscriber subscriber);

void announce_write(WriteNotices& notices, const fs::path& path, std::chrono::steady_clock::time_point at);
void withdraw_write(WriteNotices& notices, const fs::path& path);

}  // namespace velmor
