// Turning sync on for synthetic vaults of 1,000 and 10,000 pages, beside `cp -a` of the same
// folders in the same run (target: within 1.5x); and the change watcher's latency from a file
// written into the synced vault to its `icloud-sync-update`, beside a bare inotify wait for the
// same kind of write.
//
// Usage: velmor_bench_sync [pages ...]   (default 1000 10000)
// The vaults live under $VELMOR_BENCH_DIR (default: the system's temporary directory). Every
// figure is the fastest of five runs, ours and the reference taking turns; each run copies into
// a fresh destination.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include "shell/app_state.h"
#include "sync/change_watcher.h"
#include "sync/recent_writes.h"
#include "sync/sync_services.h"
#include "sync/sync_switch.h"
#include "order/order_edits.h"
#include "synthetic_vault.h"
#include "vault/vault_paths.h"

extern char** environ;

namespace velmor::bench {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

class FixedContainer : public CloudContainer {
 public:
  explicit FixedContainer(fs::path root) : root_(std::move(root)) {}
  std::optional<std::string> root() override { return root_.string(); }

 private:
  fs::path root_;
};

// Counts events and wakes a waiter on the first update.
class WatchingApp : public AppHandle {
 public:
  explicit WatchingApp(fs::path dir) : dir_(std::move(dir)) {}
  DirResult app_data_dir() override { return dir_; }
  DirResult app_config_dir() override { return dir_; }
  void emit_all(std::string_view event, const OrderedJson&) override {
    if (event != "icloud-sync-update") return;
    std::lock_guard<std::mutex> l(mutex_);
    ++updates_;
    cv_.notify_all();
  }
  void emit_to(std::string_view, std::string_view, const OrderedJson&) override {}
  AppWindow* window(std::string_view) override { return nullptr; }
  bool wait_for_update(std::size_t count) {
    std::unique_lock<std::mutex> l(mutex_);
    return cv_.wait_for(l, std::chrono::seconds(5), [&] { return updates_ >= count; });
  }

 private:
  fs::path dir_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::size_t updates_ = 0;
};

void run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "%s could not be started\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// Runs the two bodies in turn, each after its own preparation, and answers the fastest time of
// each: taking turns spreads the machine's other load evenly over both.
std::pair<double, double> best_of_alternating(int rounds, const std::function<void()>& prepare_a,
                                              const std::function<void()>& a, const std::function<void()>& prepare_b,
                                              const std::function<void()>& b) {
  double best_a = 1e9, best_b = 1e9;
  for (int i = 0; i < rounds; ++i) {
    prepare_a();
    auto t0 = Clock::now();
    a();
    best_a = std::min(best_a, seconds_since(t0));
    prepare_b();
    t0 = Clock::now();
    b();
    best_b = std::min(best_b, seconds_since(t0));
  }
  return {best_a, best_b};
}

void bench_enable(const fs::path& base, std::size_t pages) {
  const fs::path data = base / fmt::format("sync-data-{}", pages);
  const fs::path container = base / fmt::format("sync-cloud-{}", pages);
  const fs::path reference = base / fmt::format("sync-cp-{}", pages);
  fs::remove_all(data);
  SyntheticVault vault = make_synthetic_vault(data / "vault", SyntheticVaultShape{.pages = pages});
  set_sync_services({std::make_shared<FixedContainer>(container), nullptr, nullptr, [](std::function<void()> body) {
                       body();
                       return true;
                     }});
  WatchingApp app(data);
  AppState state(data);
  keep_recent_writes_from_notices(state);
  // The vault as the program leaves it after opening it: laid out, with both order files.
  (void)ensure_vault_layout(vault.root);
  (void)ensure_split_order_files(vault.root, state.write_notices);
  auto enable = [&] {
    *state.vault_root.lock() = vault.root;
    run_enable_icloud_sync(app, state);
    stop_icloud_watcher();
  };
  auto [ours, cp] = best_of_alternating(
      5, [&] { fs::remove_all(container); fs::remove(data / "sync_state.json"); }, enable,
      [&] {
        fs::remove_all(reference);
        fs::create_directories(reference);
      },
      [&] { run({"cp", "-a", (vault.root / "velmor_pages").string(), (vault.root / ".app").string(), reference.string()}); });
  std::printf("enable sync, %zu pages (%.1f MB): %.3f s; cp -a: %.3f s; ratio %.2f (target <= 1.5)\n", pages,
              vault.page_bytes / 1e6, ours, cp, ours / cp);
  fs::remove_all(container);
  fs::remove_all(reference);
  fs::remove_all(data);
}

void bench_watcher(const fs::path& base) {
  const fs::path data = base / "sync-watch-data";
  const fs::path root = base / "sync-watch-cloud" / "Documents";
  fs::remove_all(root.parent_path());
  fs::create_directories(root / "velmor_pages");
  fs::create_directories(root / ".app");
  set_sync_services({std::make_shared<FixedContainer>(root.parent_path()), nullptr, nullptr, nullptr});
  WatchingApp app(data);
  AppState state(data);
  if (!start_icloud_watcher(app, state, root)) std::exit(1);
  constexpr int kWrites = 20;
  std::vector<double> ours, bare;
  for (int i = 0; i < kWrites; ++i) {
    fs::path note = root / "velmor_pages" / fmt::format("00000000-0000-4000-8000-{:012}.json", i);
    auto t0 = Clock::now();
    int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    (void)!::write(fd, "{}", 2);
    ::close(fd);
    if (!app.wait_for_update(i + 1)) std::fprintf(stderr, "no update for %s\n", note.c_str());
    ours.push_back(seconds_since(t0));
  }
  stop_icloud_watcher();
  int in = ::inotify_init1(IN_CLOEXEC);
  ::inotify_add_watch(in, (root / "velmor_pages").c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE);
  for (int i = 0; i < kWrites; ++i) {
    fs::path note = root / "velmor_pages" / fmt::format("10000000-0000-4000-8000-{:012}.json", i);
    auto t0 = Clock::now();
    int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    (void)!::write(fd, "{}", 2);
    ::close(fd);
    pollfd p{in, POLLIN, 0};
    ::poll(&p, 1, 5000);
    char buffer[4096];
    (void)!::read(in, buffer, sizeof buffer);
    bare.push_back(seconds_since(t0));
  }
  ::close(in);
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("watcher latency, write to update event: median %.3f ms, fastest %.3f ms; bare inotify: median %.3f ms, "
              "fastest %.3f ms; ratio of medians %.1f\n",
              median(ours) * 1e3, *std::min_element(ours.begin(), ours.end()) * 1e3, median(bare) * 1e3,
              *std::min_element(bare.begin(), bare.end()) * 1e3, median(ours) / median(bare));
  fs::remove_all(root.parent_path());
}

}  // namespace
}  // namespace velmor::bench

int main(int argc, char** argv) {
  using namespace velmor;
  const char* dir = std::getenv("VELMOR_BENCH_DIR");
  fs::path base = dir ? fs::path(dir) : fs::temp_directory_path();
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {1000, 10000};
  // The switch writes its progress and timing lines to standard error.
  if (!std::getenv("VELMOR_BENCH_LOG") && !std::freopen("/dev/null", "w", stderr)) return 1;
  for (std::size_t n : sizes) bench::bench_enable(base, n);
  bench::bench_watcher(base);
  return 0;
}
