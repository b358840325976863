#include "vault/readable_page_memo.h"

#include <array>
#include <mutex>
#include <unordered_set>
#include <xxhash.h>

namespace velmor {

namespace {

// A few times the pages of a large vault; past it a shard starts over.
constexpr std::size_t kMaxPerShard = 1 << 14;
constexpr std::size_t kShards = 16;  // the scan's threads ask at once

struct DigestHash {
  std::size_t operator()(const PageBytesDigest& d) const { return static_cast<std::size_t>(d.low); }
};
struct DigestEqual {
  bool operator()(const PageBytesDigest& a, const PageBytesDigest& b) const {
    return a.low == b.low && a.high == b.high && a.size == b.size;
  }
};

struct Shard {
  std::mutex mutex;
  std::unordered_set<PageBytesDigest, DigestHash, DigestEqual> known;
};

Shard& shard_of(const PageBytesDigest& digest) {
  // Leaked on purpose: pool threads may still search while static destructors run at exit.
  static auto* shards = new std::array<Shard, kShards>();
  return (*shards)[static_cast<std::size_t>(digest.high % kShards)];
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

}  // namespace velmor
