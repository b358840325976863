/*
 * Passes each write notice to the subscribers in the order they subscribed, on the calling thread.
 */
#include "shell/write_notices.h"

#include <mutex>

namespace velmor {

namespace {

void deliver(WriteNotices& notices, const WriteNotice& notice) {
  // The shared hold lasts through the callbacks, so subscribing from inside one would wait for a
  // lock its own thread holds.
  std::shared_lock hold(notices.lock);
  for (const WriteSubscriber& subscriber : notices.subscribers) subscriber(notice);
}

}  // namespace

void subscribe_to_writes(WriteNotices& notices, WriteSubscriber subscriber) {
  std::unique_lock hold(notices.lock);
  notices.subscribers.push_back(std::move(subscriber));
}

void announce_write(WriteNotices& notices, const fs::path& path, std::chrono::steady_clock::time_point at) {
  deliver(notices, WriteNotice{WriteNoticeKind::Written, path, at});
}

void withdraw_write(WriteNotices& notices, const fs::path& path) {
  // A withdrawal carries a default time point, so its `at` means nothing.
  deliver(notices, WriteNotice{WriteNoticeKind::Withdrawn, path, {}});
}

}  // namespace velmor
