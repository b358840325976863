#include "sync/recent_writes.h"

#include <cstdio>

#include "vault/file_io.h"

namespace velmor {

namespace {

using TimePoint = std::chrono::steady_clock::time_point;

// Ages are never negative: a time point later than `now` has age zero.
std::chrono::steady_clock::duration age_at(TimePoint recorded, TimePoint now) {
  return now > recorded ? now - recorded : std::chrono::steady_clock::duration::zero();
}

void drop_expired(RecentVaultWrites& writes, TimePoint now) {
  while (!writes.by_time.empty() && age_at(writes.by_time.front().first, now) >= kRecentWriteLifetime) {
    auto& [time, path] = writes.by_time.front();
    // A later record of the same path keeps it; only the latest record's expiry removes it.
    auto it = writes.latest.find(path);
    if (it != writes.latest.end() && it->second == time) writes.latest.erase(it);
    writes.by_time.pop_front();
  }
}

bool ascii_lower_starts_with(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

void keep_recent_writes_from_notices(AppState& state) {
  // Both live in the state, so the map outlives every notice delivered to it.
  subscribe_to_writes(state.write_notices, [&writes = state.recent_vault_writes](const WriteNotice& notice) {
    if (notice.kind == WriteNoticeKind::Written)
      record_recent_vault_write(writes, notice.path, notice.at);
    else
      clear_recent_vault_write(writes, notice.path);
  });
}

void record_recent_vault_write(Guarded<RecentVaultWrites>& writes, const fs::path& path, TimePoint now) {
  auto map = writes.lock();
  if (map.poisoned()) log_line("[sync] recent vault write map poisoned; recovering");
  drop_expired(*map, now);
  map->latest[path] = now;
  // Records almost always arrive in time order; a rare earlier one is slotted in from the back.
  auto& queue = map->by_time;
  auto pos = queue.end();
  while (pos != queue.begin() && std::prev(pos)->first > now) --pos;
  queue.insert(pos, {now, path});
}

void clear_recent_vault_write(Guarded<RecentVaultWrites>& writes, const fs::path& path) {
  auto map = writes.lock();
  if (map.poisoned()) log_line("[sync] recent vault write map poisoned while clearing; recovering");
  // Its queue record stays until it expires; it no longer matches the (absent) latest entry.
  map->latest.erase(path);
}

bool is_recent_local_write(Guarded<RecentVaultWrites>& writes, const fs::path& path, TimePoint now) {
  std::string name = path.filename().string();
  if (ascii_lower_starts_with(name, "page-order") || ascii_lower_starts_with(name, "trash-order")) return false;
  auto map = writes.lock();
  if (map.poisoned()) log_line("[icloud] recent vault write map poisoned; recovering");
  drop_expired(*map, now);
  auto it = map->latest.find(path);
  return it != map->latest.end() && age_at(it->second, now) < kRecentWriteEchoWindow;
}

}  // namespace velmor
