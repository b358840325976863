#include "shell/handed_over_work.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

#include "shell/task_runtime.h"

namespace velmor {

struct HandedOverWork::State {
  enum Stage { Waiting, Running, Done };
  std::mutex mutex;
  std::condition_variable done;
  Stage stage = Waiting;
  std::function<void()> work;
  std::exception_ptr failure;  // thrown again on the caller, as if it had done the work

  // Takes the work for whoever comes first; false when it is taken.
  bool take() {
    std::lock_guard hold(mutex);
    if (stage != Waiting) return false;
    stage = Running;
    return true;
  }
  void run_taken() {
    std::exception_ptr thrown;
    try {
      work();
    } catch (...) {
      thrown = std::current_exception();
    }
    std::lock_guard hold(mutex);
    failure = thrown;
    stage = Done;
    done.notify_all();
  }
};

HandedOverWork::HandedOverWork(std::function<void()> work) : state_(std::make_shared<State>()) {
  state_->work = std::move(work);
  if (!blocking_pool_runs_here()) {
    // Here where it would have run: a failure is still thrown from finish.
    if (state_->take()) state_->run_taken();
    return;
  }
  run_blocking([state = state_] {
    if (state->take()) state->run_taken();
  });
}

HandedOverWork::~HandedOverWork() {
  try {
    finish();
  } catch (...) {
    // Only an unwinding caller gets here without having called finish.
  }
}

void HandedOverWork::finish() {
  if (state_->take()) state_->run_taken();
  std::unique_lock hold(state_->mutex);
  state_->done.wait(hold, [&] { return state_->stage == State::Done; });
  if (std::exception_ptr failure = std::exchange(state_->failure, nullptr)) std::rethrow_exception(failure);
}

}  // namespace velmor
