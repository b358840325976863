#pragma once
// A recent-write map kept from its own write notices, as the program's state keeps its map:
// hand it to a writer as its notices, then look into the map it filled.
#include "shell/app_state.h"
#include "shell/write_notices.h"
#include "sync/recent_writes.h"

namespace velmor::testing {

struct RecordedWrites {
  RecordedWrites() {
    subscribe_to_writes(notices, [this](const WriteNotice& notice) {
      if (notice.kind == WriteNoticeKind::Written)
        record_recent_vault_write(map, notice.path, notice.at);
      else
        clear_recent_vault_write(map, notice.path);
    });
  }
  RecordedWrites(const RecordedWrites&) = delete;
  RecordedWrites& operator=(const RecordedWrites&) = delete;

  operator WriteNotices&() { return notices; }
  Guarded<RecentVaultWrites>::Lock lock() { return map.lock(); }

  WriteNotices notices;
  Guarded<RecentVaultWrites> map;
};

}  // namespace velmor::testing
