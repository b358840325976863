#pragma once
// What the benchmarks that call commands through the dispatcher share: the clock, an answer
// waited for on the calling thread, and the best of several timed runs.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "shell/dispatcher.h"

namespace velmor::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The answer of one call, waited for: whether it resolved, and its text.
class WaitingResponder : public Responder {
 public:
  void resolve(std::string text) override { finish(true, std::move(text)); }
  void reject(std::string text) override { finish(false, std::move(text)); }
  std::pair<bool, std::string> wait() {
    std::unique_lock<std::mutex> l(mutex_);
    cv_.wait(l, [&] { return done_; });
    return {ok_, answer_};
  }

 private:
  void finish(bool ok, std::string text) {
    std::lock_guard<std::mutex> l(mutex_);
    ok_ = ok;
    answer_ = std::move(text);
    done_ = true;
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false, ok_ = false;
  std::string answer_;
};

// The fastest of the runs: on a shared machine the other runs measure the neighbours.
inline double best_of(int runs, const std::function<void()>& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    f();
    best = std::min(best, seconds_since(t0));
  }
  return best;
}

}  // namespace velmor::bench
