/*
 * Keeps typed entries and an optional plain text behind one mutex, with the Clipboard interface
 * for the code under test and a second set of methods for the test to fill, inspect and restrict
 * it. Requests copy what they need under the lock and call back after releasing it. Entries and
 * text are separate: request_text never looks into the entries.
 */
#pragma once
// An in-memory clipboard. Requests answer at once, on the calling thread, like a clipboard
// owned by this process would once the main loop turns.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "assets/clipboard.h"

namespace velmor::testing {

class FakeClipboard : public Clipboard {
 public:
  void request_types(std::function<void(std::vector<std::string>)> done) override {
    std::vector<std::string> types;
    {
      std::lock_guard<std::mutex> l(mutex_);
      for (const auto& entry : entries_) types.push_back(entry.type);
    }
    // Called outside the lock because the mutex is not recursive: a callback that makes another
    // request would otherwise deadlock.
    done(std::move(types));
  }
  void request_data(const std::string& type, std::function<void(std::optional<std::string>)> done) override {
    std::optional<std::string> found;
    {
      std::lock_guard<std::mutex> l(mutex_);
      // Noted before the lookup, so types that turn out to be absent are recorded too.
      requested_.push_back(type);
      // The loop runs to the end, so the last of several entries with the same type wins; with no
      // match the answer is nullopt.
      for (const auto& entry : entries_)
        if (entry.type == type) found = entry.bytes;
    }
    done(std::move(found));
  }
  void request_text(std::function<void(std::optional<std::string>)> done) override {
    std::optional<std::string> found;
    {
      std::lock_guard<std::mutex> l(mutex_);
      found = text_;
    }
    done(std::move(found));
  }
  bool set_entries(std::vector<ClipboardEntry> entries) override {
    std::lock_guard<std::mutex> l(mutex_);
    // Refused attempts count as writes as well.
    ++writes_;
    text_.reset();
    // With a limit of 1, a write of two entries is refused and a write of one goes through.
    bool refused = refuse_all_ || (refuse_more_than_ && entries.size() > *refuse_more_than_);
    // A refused write leaves the clipboard empty instead of restoring what was there; the text is
    // already gone.
    entries_ = refused ? std::vector<ClipboardEntry>{} : std::move(entries);
    return !refused;
  }

  // What another program put on the clipboard.
  void offer(std::vector<ClipboardEntry> entries, std::optional<std::string> text = std::nullopt) {
    // Bypasses the refusal settings and the write count, which apply to set_entries alone.
    std::lock_guard<std::mutex> l(mutex_);
    entries_ = std::move(entries);
    text_ = std::move(text);
  }
  std::vector<ClipboardEntry> entries() {
    std::lock_guard<std::mutex> l(mutex_);
    return entries_;
  }
  std::vector<std::string> requested() {
    std::lock_guard<std::mutex> l(mutex_);
    return requested_;
  }
  int writes() {
    std::lock_guard<std::mutex> l(mutex_);
    return writes_;
  }
  // Refuses every write, or only writes of more than n entries.
  void refuse_all(bool refuse) {
    std::lock_guard<std::mutex> l(mutex_);
    refuse_all_ = refuse;
  }
  void refuse_more_than(std::size_t n) {
    std::lock_guard<std::mutex> l(mutex_);
    refuse_more_than_ = n;
  }

 private:
  std::mutex mutex_;
  std::vector<ClipboardEntry> entries_;
  std::optional<std::string> text_;
  std::vector<std::string> requested_;
  int writes_ = 0;
  bool refuse_all_ = false;
  // Unset means no limit, which differs from 0: that refuses every write that has entries.
  std::optional<std::size_t> refuse_more_than_;
};

}  // namespace velmor::testing
