#pragma once
// The content tags of the last few page texts this program wrote or read, so that a save can
// learn the stored file's tag without hashing it again (SHA-256 costs more than reading the
// file). An entry answers only for the very same bytes, compared in full, and a tag is a
// function of the bytes alone, so the memo can never answer a wrong tag: an edit from outside,
// even one that keeps the size and the times, changes the bytes and misses.
#include <memory>
#include <string>
#include <string_view>

namespace velmor {

// `etag_for_bytes` of the bytes: remembered, or hashed and then remembered.
std::string page_tag_for_bytes(std::string_view bytes);
// The same, keeping the bytes themselves on a miss instead of a copy.
std::string page_tag_for_bytes(std::string&& bytes);

// `page_tag_for_bytes` worked out on the blocking pool while the caller waits for the disk. If
// the pool has not started on it by the time `get` is called, the caller hashes the bytes
// itself, so a busy pool never delays it. The bytes must stay as they are until `get` has
// returned or this is destroyed (which waits for a hash under way).
class PendingPageTag {
 public:
  explicit PendingPageTag(std::string_view bytes);
  PendingPageTag(const PendingPageTag&) = delete;
  PendingPageTag& operator=(const PendingPageTag&) = delete;
  ~PendingPageTag();
  std::string get();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace velmor
