// `init_default_vault` through the real dispatcher on a vault of 10,000 pages, 1,000 trashed
// pages and 20 versions each for 500 pages, beside an empty vault, each set beside a reference
// measured in the same run on the same files: reading every page, trash and version file once
// (open, read, close).
//   first start     no record of an earlier clean upkeep: the whole upkeep runs
//   second start    nothing changed since the last start
// Each start is a fresh state and dispatcher, as a new process would have.
//
// Usage: velmor_bench_startup [pages ...]   (default 10000)
// The vaults live under $VELMOR_BENCH_DIR (default: the system's temporary directory). The
// page cache is warm: figures are medians of interleaved runs after a first read.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "bench_app.h"
#include "shell/app_state.h"
#include "shell/command_table.h"
#include "shell/dispatcher.h"
#include "order/order_edits.h"
#include "order/order_normalize.h"
#include "order/split_state_reconcile.h"
#include "sync/startup_fingerprint.h"
#include "sync/startup_housekeeping.h"
#include "synthetic_vault.h"
#include "bench_calls.h"
#include "vault/file_io.h"
#include "vault/page_summary.h"

namespace velmor::bench {
namespace {

// One start of the program: a fresh state, its own dispatcher, the start-up command.
double start_once(const fs::path& data) {
  BenchApp app(data);
  AppState state(data);
  CommandTable table = build_command_table();
  Dispatcher dispatcher{&table, &app, &state};
  auto responder = std::make_shared<WaitingResponder>();
  auto t0 = Clock::now();
  dispatch_command(dispatcher, CommandCall{"init_default_vault", Json::object(), responder});
  auto [ok, answer] = responder->wait();
  const double t = seconds_since(t0);
  if (!ok) {
    std::fprintf(stderr, "init_default_vault failed: %s\n", answer.c_str());
    std::exit(1);
  }
  return t;
}

std::uint64_t read_tree(const fs::path& dir) {
  std::uint64_t total = 0;
  std::string bytes;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file()) continue;
    if (read_file_bytes(it->path(), bytes) != 0) std::abort();
    total += bytes.size();
  }
  return total;
}

double median(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

std::string ms(double s) { return fmt::format("{:9.2f} ms", s * 1e3); }

struct Vault {
  fs::path data;
  std::vector<fs::path> read_dirs;
};

Vault make_vault(const fs::path& dir, std::size_t pages) {
  Vault v{dir / "data", {}};
  const fs::path root = v.data / "vault";
  SyntheticVaultShape shape;
  shape.pages = pages;
  shape.folders = pages ? std::max<std::size_t>(5, pages / 50) : 0;
  shape.trashed = pages / 10;
  shape.versioned = pages / 20;
  shape.data_dir = v.data;
  make_synthetic_vault(root, shape);
  v.read_dirs = {pages_dir(root), trash_dir(root), v.data / "versions"};
  return v;
}

void run_size(const fs::path& base, std::size_t pages) {
  std::string pattern = (base / "velmor-startup-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  const fs::path dir = pattern;
  auto t_gen = Clock::now();
  Vault big = make_vault(dir / "big", pages);
  Vault empty = make_vault(dir / "empty", 0);
  std::printf("\n== %zu pages, %zu trashed, %zu x 20 versions; generated in %.1f s\n", pages, pages / 10, pages / 20,
              seconds_since(t_gen));

  auto read_all = [&] {
    std::uint64_t n = 0;
    for (const fs::path& d : big.read_dirs) n += read_tree(d);
    return n;
  };
  const std::uint64_t bytes = read_all();  // warm the page cache
  start_once(big.data);
  start_once(empty.data);

  std::vector<double> ref, first, second, first_empty, second_empty;
  for (int run = 0; run < 7; ++run) {
    auto t0 = Clock::now();
    read_all();
    ref.push_back(seconds_since(t0));
    forget_startup_fingerprint(big.data);
    first.push_back(start_once(big.data));
    second.push_back(start_once(big.data));
    forget_startup_fingerprint(empty.data);
    first_empty.push_back(start_once(empty.data));
    second_empty.push_back(start_once(empty.data));
  }
  const double r = median(ref);
  std::printf("reference: reading every page, trash and version file once (%.1f MB) %s\n", bytes / 1e6,
              ms(r).c_str());
  auto row = [&](const char* what, double t, const char* target) {
    std::printf("  %-44s %s   x%6.3f of reference   target %s\n", what, ms(t).c_str(), t / r, target);
  };
  row("first start, 0 pages", median(first_empty), "-");
  row("first start", median(first), "-");
  row("first start minus 0 pages", median(first) - median(first_empty), "<= x2");
  row("second start, nothing changed, 0 pages", median(second_empty), "-");
  row("second start, nothing changed", median(second), "well under x1");

  // Where a start's time goes, each step alone on the same vault.
  const fs::path root = big.data / "vault";
  BenchApp app(big.data);
  AppState state(big.data);
  auto step = [&](const char* what, const std::function<void()>& f) {
    std::vector<double> t;
    for (int i = 0; i < 5; ++i) {
      auto t0 = Clock::now();
      f();
      t.push_back(seconds_since(t0));
    }
    row(what, median(t), "-");
  };
  std::printf("steps:\n");
  step("split-state reconciliation (deep normalisations)",
       [&] { reconcile_split_state_trash_best_effort(root, state.write_notices, big.data); });
  step(" of which: the page summaries of the pages", [&] { (void)list_page_summaries(pages_dir(root)); });
  step(" of which: the page summaries of the trash", [&] { (void)list_page_summaries(trash_dir(root)); });
  step(" of which: the page order file read", [&] { (void)read_page_order_from_disk(root); });
  step(" of which: the trash order file read", [&] { (void)read_trash_order_from_disk(root); });
  step(" of which: the ids of the pages directory", [&] { (void)list_note_ids_from_directory_listing(pages_dir(root)); });
  step("split order files", [&] { (void)ensure_split_order_files(root, state.write_notices); });
  step("shallow normalisation of both orders", [&] {
    shallow_normalize_stored_page_order_best_effort(root, state.write_notices, "");
    shallow_normalize_stored_trash_order_best_effort(root, state.write_notices, "");
  });
  step("housekeeping", [&] { run_startup_housekeeping_best_effort(app, root); });
  step("fingerprint pass", [&] { (void)startup_vault_fingerprint(root); });

  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace velmor::bench

int main(int argc, char** argv) {
  const std::filesystem::path base = velmor::bench::bench_base_dir();
  for (std::size_t n : velmor::bench::page_counts_from_args(argc, argv, {10000})) velmor::bench::run_size(base, n);
  return 0;
}
