#pragma once
// Work handed to the blocking pool while the caller goes on with its own, such as a second
// file's write and flush beside the first. `finish` waits for it; if the pool has not started
// on it by then, the caller does it itself, so a busy pool never delays it. Where the pool does
// not run (a forked child), the work is done at once, on the caller.
#include <functional>
#include <memory>

namespace velmor {

class HandedOverWork {
 public:
  explicit HandedOverWork(std::function<void()> work);
  HandedOverWork(const HandedOverWork&) = delete;
  HandedOverWork& operator=(const HandedOverWork&) = delete;
  // Finishes the work if `finish` was not called: what it uses must outlive it either way.
  ~HandedOverWork();
  void finish();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace velmor
