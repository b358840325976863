#include "shell/vault_switch_gate.h"

#include "shell/app_state.h"

namespace velmor {

namespace {

// Holds this thread already has: a nested write must not wait for a switch that waits for the
// outer one.
thread_local int t_holds = 0;

}  // namespace

VaultSwitchGate& vault_switch_gate() {
  static VaultSwitchGate* gate = new VaultSwitchGate();  // detached switch threads may outlive statics
  return *gate;
}

VaultWriteHold::VaultWriteHold(AppState& state, const fs::path& root) : gate_(vault_switch_gate()), root_(root) {
  std::unique_lock lock(gate_.mutex);
  if (t_holds == 0) {
    gate_.changed.wait(lock, [&] { return !gate_.closed; });
    ++gate_.writers;
    counted_ = true;
  }
  ++t_holds;
  if (gate_.moved_from && root_ == *gate_.moved_from) {
    // Only while the root is still the one the switch moved to: a later choice of another
    // folder is the user's and is not second-guessed here.
    auto current = state.vault_root.lock();
    if (!current.poisoned() && current->has_value() && **current == *gate_.moved_to) root_ = *gate_.moved_to;
  }
}

VaultWriteHold::~VaultWriteHold() {
  std::lock_guard lock(gate_.mutex);
  --t_holds;
  if (counted_ && --gate_.writers == 0) gate_.changed.notify_all();
}

VaultSwitchClosure::VaultSwitchClosure(AppState&) : gate_(vault_switch_gate()) {
  std::unique_lock lock(gate_.mutex);
  // One switch at a time already; a second closure would only wait for the first.
  gate_.changed.wait(lock, [&] { return !gate_.closed; });
  gate_.closed = true;
  gate_.changed.wait(lock, [&] { return gate_.writers == 0; });
}

VaultSwitchClosure::~VaultSwitchClosure() {
  std::lock_guard lock(gate_.mutex);
  gate_.closed = false;
  gate_.changed.notify_all();
}

void VaultSwitchClosure::moved(const fs::path& from, const fs::path& to) {
  std::lock_guard lock(gate_.mutex);
  gate_.moved_from = from;
  gate_.moved_to = to;
}

}  // namespace velmor
