#include "shell/scan_helpers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "shell/usable_cores.h"

namespace velmor {

namespace {

// Indices are taken a few at a time: one shared counter per file would be touched by every
// thread thousands of times a pass.
constexpr std::size_t kBatch = 4;

struct Pass {
  Pass(std::size_t count, const std::function<void(std::size_t)>& task) : count(count), task(task) {}
  const std::size_t count;
  const std::function<void(std::size_t)>& task;  // lives until the caller returns
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable left;
  bool closed = false;  // the caller has finished; helpers that come later stay out
  std::size_t inside = 0;

  void work() {
    for (std::size_t start; (start = next.fetch_add(kBatch, std::memory_order_relaxed)) < count;)
      for (std::size_t i = start, end = std::min(count, start + kBatch); i < end; ++i) task(i);
  }
};

class Helpers {
 public:
  Helpers() {
    const unsigned wanted = std::max(1u, usable_cores()) - 1;
    for (unsigned t = 0; t < wanted; ++t) {
      try {
        std::thread([this] { serve(); }).detach();
        ++threads_;
      } catch (const std::system_error&) {
        break;  // fewer helpers; callers do what is left
      }
    }
  }
  std::size_t threads() const { return threads_; }
  bool run_here() const { return owner_ == ::getpid(); }

  void offer(const std::shared_ptr<Pass>& pass, std::size_t helpers) {
    {
      std::lock_guard hold(mutex_);
      for (std::size_t i = 0; i < helpers; ++i) queue_.push_back(pass);
    }
    if (helpers == 1) wake_.notify_one();
    else wake_.notify_all();
  }

 private:
  void serve() {
    for (;;) {
      std::shared_ptr<Pass> pass;
      {
        std::unique_lock hold(mutex_);
        wake_.wait(hold, [&] { return !queue_.empty(); });
        pass = std::move(queue_.front());
        queue_.pop_front();
      }
      {
        std::lock_guard hold(pass->mutex);
        if (pass->closed) continue;
        ++pass->inside;
      }
      pass->work();
      std::lock_guard hold(pass->mutex);
      if (--pass->inside == 0) pass->left.notify_all();
    }
  }

  const pid_t owner_ = ::getpid();
  std::size_t threads_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Pass>> queue_;
};

Helpers& helpers() {
  // Leaked on purpose: a pass may still run on a pool thread while static destructors run.
  static Helpers* h = new Helpers();
  return *h;
}

}  // namespace

void run_on_scan_helpers(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& task) {
  if (count == 0) return;
  auto pass = std::make_shared<Pass>(count, task);
  Helpers& h = helpers();
  // A child forked after the helpers started has none of them.
  const std::size_t helping = h.run_here() ? std::min(threads > 0 ? threads - 1 : 0, h.threads()) : 0;
  if (helping > 0) h.offer(pass, helping);
  pass->work();
  std::unique_lock hold(pass->mutex);
  pass->closed = true;
  pass->left.wait(hold, [&] { return pass->inside == 0; });
}

}  // namespace velmor
