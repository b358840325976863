#include "shell/scan_helpers.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <exception>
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
  // Set in `known` once every index of the pass is known.
  static constexpr std::uint64_t kAll = std::uint64_t{1} << 63;

  Pass(std::uint64_t known, const std::function<void(std::size_t)>& task) : task(task), known(known) {}
  const std::function<void(std::size_t)>& task;  // lives until the caller returns
  std::atomic<std::uint64_t> known;             // the indices below this may be taken
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable left;
  bool closed = false;  // the caller has finished; helpers that come later stay out
  std::size_t inside = 0;

  void work() {
    for (;;) {
      const std::size_t start = next.fetch_add(kBatch, std::memory_order_relaxed);
      for (std::size_t i = start; i < start + kBatch; ++i) {
        if (!wait_for(i)) return;
        task(i);
      }
    }
  }

  // Whether index i belongs to the pass, once that is known.
  bool wait_for(std::size_t i) {
    for (;;) {
      const std::uint64_t k = known.load(std::memory_order_acquire);
      if (i < (k & ~kAll)) return true;
      if (k & kAll) return false;
      known.wait(k, std::memory_order_acquire);
    }
  }

  void make_known(std::uint64_t k) {
    known.store(k, std::memory_order_release);
    known.notify_all();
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

namespace {

std::size_t helpers_for(const Helpers& h, std::size_t threads) {
  // A child forked after the helpers started has none of them.
  return h.run_here() ? std::min(threads > 0 ? threads - 1 : 0, h.threads()) : 0;
}

void finish_pass(const std::shared_ptr<Pass>& pass) {
  pass->work();
  std::unique_lock hold(pass->mutex);
  pass->closed = true;
  pass->left.wait(hold, [&] { return pass->inside == 0; });
}

}  // namespace

void run_on_scan_helpers(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& task) {
  if (count == 0) return;
  auto pass = std::make_shared<Pass>(count | Pass::kAll, task);
  Helpers& h = helpers();
  if (const std::size_t helping = helpers_for(h, threads)) h.offer(pass, helping);
  finish_pass(pass);
}

void run_streamed_on_scan_helpers(std::size_t threads, std::size_t helpers_from,
                                  const std::function<std::size_t(const ScanPublish&)>& produce,
                                  const std::function<void(std::size_t)>& task) {
  auto pass = std::make_shared<Pass>(0, task);
  Helpers& h = helpers();
  bool offered = false;
  auto offer_from = [&](std::size_t known) {
    if (offered || known < helpers_from) return;
    offered = true;
    if (const std::size_t helping = helpers_for(h, threads)) h.offer(pass, helping);
  };
  const ScanPublish publish = [&](std::size_t known) {
    pass->make_known(known);
    offer_from(known);
  };
  std::size_t count = 0;
  std::exception_ptr failed;
  try {
    count = produce(publish);
  } catch (...) {
    // The helpers must not wait for indices that will never come.
    failed = std::current_exception();
    count = static_cast<std::size_t>(pass->known.load() & ~Pass::kAll);
  }
  pass->make_known(count | Pass::kAll);
  offer_from(count);
  finish_pass(pass);
  if (failed) std::rethrow_exception(failed);
}

}  // namespace velmor
