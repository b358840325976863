#pragma once
// Writes into the vault and the last step of a sync switch exclude each other: while a switch
// makes its last copies, records itself and moves the vault root, page writes, moves to and from
// the trash, order writes, trash deletions, folder writes and image imports wait, so that none
// lands in the vault being left after its last copy. A writer that read the root before the
// switch moved it writes into the vault the switch moved to.
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>

namespace velmor {

namespace fs = std::filesystem;

struct AppState;

// One per process, as there is one vault root and one switch at a time.
struct VaultSwitchGate {
  std::mutex mutex;
  std::condition_variable changed;
  int writers = 0;
  bool closed = false;
  // The last switch that moved the root: from → to.
  std::optional<fs::path> moved_from, moved_to;
  // Held by a switch for the whole of its run and by a collection of unused images for the
  // whole of its: the switch's last pass removes from the vault it copies into every file that
  // vanished from the one it copies from, so an image collected meanwhile would be deleted from a
  // vault whose other machines may still name it.
  std::mutex whole_switch;
};
VaultSwitchGate& vault_switch_gate();

// Held by a writer for the whole of its write. Nested holds on one thread do not wait (the
// outer one already keeps the switch out).
class VaultWriteHold {
 public:
  // The root the caller read; `root()` is where to write.
  VaultWriteHold(AppState& state, const fs::path& root);
  ~VaultWriteHold();
  VaultWriteHold(const VaultWriteHold&) = delete;
  VaultWriteHold& operator=(const VaultWriteHold&) = delete;
  const fs::path& root() const { return root_; }

 private:
  VaultSwitchGate& gate_;
  fs::path root_;
  bool counted_ = false;
};

// Held by the switch from its last copies to the root change: waits for the writers in flight
// and keeps new ones waiting until it ends.
class VaultSwitchClosure {
 public:
  explicit VaultSwitchClosure(AppState& state);
  ~VaultSwitchClosure();
  VaultSwitchClosure(const VaultSwitchClosure&) = delete;
  VaultSwitchClosure& operator=(const VaultSwitchClosure&) = delete;
  // The root moved: writers that read `from` write into `to`.
  void moved(const fs::path& from, const fs::path& to);

 private:
  VaultSwitchGate& gate_;
};

}  // namespace velmor
