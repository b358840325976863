#include "vault/page_tag_memo.h"

#include <list>
#include <mutex>
#include <optional>

#include "vault/atomic_write.h"

namespace velmor {

namespace {

// A few open pages' worth; a page larger than the whole budget is simply hashed each time.
constexpr std::size_t kMaxEntries = 8;
constexpr std::size_t kMaxBytes = 4 << 20;

struct Entry {
  std::string bytes;
  std::string tag;
};

struct Memo {
  std::mutex mutex;
  std::list<Entry> entries;  // most recently used first
  std::size_t bytes = 0;
};

Memo& memo() {
  static Memo m;
  return m;
}

std::optional<std::string> find(std::string_view bytes) {
  Memo& m = memo();
  std::lock_guard hold(m.mutex);
  for (auto it = m.entries.begin(); it != m.entries.end(); ++it) {
    if (std::string_view(it->bytes) != bytes) continue;
    m.entries.splice(m.entries.begin(), m.entries, it);
    return it->tag;
  }
  return std::nullopt;
}

void insert(Entry entry) {
  if (entry.bytes.size() > kMaxBytes) return;
  Memo& m = memo();
  std::lock_guard hold(m.mutex);
  for (const Entry& e : m.entries)
    if (e.bytes == entry.bytes) return;  // another thread hashed the same bytes meanwhile
  m.bytes += entry.bytes.size();
  m.entries.push_front(std::move(entry));
  while (m.entries.size() > kMaxEntries || m.bytes > kMaxBytes) {
    m.bytes -= m.entries.back().bytes.size();
    m.entries.pop_back();
  }
}

}  // namespace

std::string page_tag_for_bytes(std::string_view bytes) {
  if (auto tag = find(bytes)) return std::move(*tag);
  std::string tag = etag_for_bytes(bytes);  // outside the lock: hashing is the slow part
  if (bytes.size() <= kMaxBytes) insert(Entry{std::string(bytes), tag});
  return tag;
}

std::string page_tag_for_bytes(std::string&& bytes) {
  if (auto tag = find(bytes)) return std::move(*tag);
  std::string tag = etag_for_bytes(bytes);
  insert(Entry{std::move(bytes), tag});
  return tag;
}

}  // namespace velmor
