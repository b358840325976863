#include "vault/readable_page_memo.h"

#include <array>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <xxhash.h>

namespace velmor {

namespace {

// A few times the pages of a large vault; past it a shard starts over.
constexpr std::size_t kMaxPerShard = 1 << 14;
constexpr std::size_t kShards = 16;  // the scan's threads ask at once
// About 450 bytes a page of the benchmarks' vault: some 50,000 pages' layouts in all. A full
// shard takes no more, so a vault larger than that keeps the layouts it has instead of
// trading them for others on every search.
constexpr std::size_t kLayoutBytesPerShard = (24u << 20) / kShards;

struct DigestHash {
  std::size_t operator()(const PageBytesDigest& d) const { return static_cast<std::size_t>(d.low); }
};
struct DigestEqual {
  bool operator()(const PageBytesDigest& a, const PageBytesDigest& b) const {
    return a.low == b.low && a.high == b.high && a.size == b.size;
  }
};

using LayoutMap = std::unordered_map<PageBytesDigest, std::shared_ptr<const PageTextLayout>, DigestHash, DigestEqual>;

struct Shard {
  std::mutex mutex;
  std::unordered_set<PageBytesDigest, DigestHash, DigestEqual> known;
  LayoutMap layouts;
  std::size_t layout_bytes = 0;
  std::size_t layout_hits = 0;  // layouts used or taken since the last pass began
};

std::array<Shard, kShards>& shards() {
  // Leaked on purpose: pool threads may still search while static destructors run at exit.
  static auto* all = new std::array<Shard, kShards>();
  return *all;
}

Shard& shard_of(const PageBytesDigest& digest) { return shards()[static_cast<std::size_t>(digest.high % kShards)]; }

std::size_t held_bytes(const PageTextLayout& layout) {
  // The map's node, the shared block and the texts' array, roughly.
  return 64 + 32 + sizeof(PageTextLayout) + layout.texts.capacity() * sizeof(ByteRange);
}

}  // namespace

PageBytesDigest page_bytes_digest(std::string_view bytes) {
  const XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
  return {h.low64, h.high64, bytes.size()};
}

bool known_readable_page(const PageBytesDigest& digest) {
  Shard& shard = shard_of(digest);
  std::lock_guard hold(shard.mutex);
  return shard.known.contains(digest);
}

void remember_readable_page(const PageBytesDigest& digest) {
  Shard& shard = shard_of(digest);
  std::lock_guard hold(shard.mutex);
  if (shard.known.size() >= kMaxPerShard) shard.known.clear();
  shard.known.insert(digest);
}

KnownPage known_page(const PageBytesDigest& digest) {
  Shard& shard = shard_of(digest);
  std::lock_guard hold(shard.mutex);
  KnownPage out;
  if (auto it = shard.layouts.find(digest); it != shard.layouts.end()) {
    ++shard.layout_hits;
    out.layout = it->second;
  }
  out.readable = out.layout || shard.known.contains(digest);
  out.layout_room = shard.layout_bytes < kLayoutBytesPerShard;
  return out;
}

void remember_page_layout(const PageBytesDigest& digest, PageTextLayout layout) {
  layout.texts.shrink_to_fit();
  const std::size_t bytes = held_bytes(layout);
  auto held = std::make_shared<const PageTextLayout>(std::move(layout));
  Shard& shard = shard_of(digest);
  std::lock_guard hold(shard.mutex);
  if (shard.layout_bytes >= kLayoutBytesPerShard) return;  // as `layout_room` answered
  if (!shard.layouts.try_emplace(digest, std::move(held)).second) return;
  shard.layout_bytes += bytes;
  ++shard.layout_hits;  // a layout taken in this pass counts as used by it
}

void begin_page_layout_pass() {
  for (Shard& shard : shards()) {
    LayoutMap stale;
    {
      std::lock_guard hold(shard.mutex);
      // A full shard most of whose layouts went unused is holding pages that have changed since.
      if (shard.layout_bytes * 4 >= kLayoutBytesPerShard * 3 && shard.layout_hits * 2 < shard.layouts.size()) {
        stale.swap(shard.layouts);  // freed once the lock is let go
        shard.layout_bytes = 0;
      }
      shard.layout_hits = 0;
    }
  }
}

}  // namespace velmor
