#include "vault/page_tag_memo.h"

#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>

#include "shell/task_runtime.h"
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
  // Leaked on purpose: pool threads may still read pages while static destructors run at exit.
  static Memo* m = new Memo();
  return *m;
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

struct PendingPageTag::State {
  enum Stage { Waiting, Hashing, Done, TakenBack };
  std::mutex mutex;
  std::condition_variable done;
  Stage stage = Waiting;
  std::string_view bytes;  // read only in the Hashing stage, while the owner waits for Done
  std::string tag;

  // Starts the pool's hash; false when the owner has taken the work back.
  bool start() {
    std::lock_guard hold(mutex);
    if (stage != Waiting) return false;
    stage = Hashing;
    return true;
  }
  // For the owner: takes the work back if the pool has not started it, else waits for the
  // pool's hash to end. True when the pool's tag is there.
  bool settle() {
    std::unique_lock hold(mutex);
    if (stage == Waiting) stage = TakenBack;
    done.wait(hold, [&] { return stage != Hashing; });
    return stage == Done;
  }
};

PendingPageTag::PendingPageTag(std::string_view bytes) : state_(std::make_shared<State>()) {
  state_->bytes = bytes;
  // Waking a pool thread costs more than hashing a short page.
  constexpr std::size_t kWorthHandingOver = 16 << 10;
  if (bytes.size() < kWorthHandingOver || !blocking_pool_runs_here()) {
    state_->stage = State::TakenBack;
    return;
  }
  run_blocking([state = state_] {
    if (!state->start()) return;
    std::string tag;
    State::Stage end = State::Done;
    try {
      tag = page_tag_for_bytes(state->bytes);
    } catch (...) {
      end = State::TakenBack;  // the owner hashes them itself
    }
    std::lock_guard hold(state->mutex);
    state->tag = std::move(tag);
    state->stage = end;
    state->done.notify_all();
  });
}

PendingPageTag::~PendingPageTag() { (void)state_->settle(); }

std::string PendingPageTag::get() {
  if (state_->settle()) return state_->tag;
  return page_tag_for_bytes(state_->bytes);
}

}  // namespace velmor
