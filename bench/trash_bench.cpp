// Trash and upkeep commands on a synthetic vault of 10,000 pages with 10% of them trashed, each
// beside a reference measured in the same run on the same files: reading every page file once
// (active and trashed; open, read, close).
//   trash_page             synchronous: its whole time is time the main thread is held
//   list_trashed_pages     asynchronous, to the answer
//   scan_vault_integrity   asynchronous, to the answer
//
// Usage: velmor_bench_trash [pages ...]   (default 10000)
// The vaults live under $VELMOR_BENCH_DIR (default: the system's temporary directory). The
// page cache is warm: figures are medians of repeated runs after a first read.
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

#include "order/order_edits.h"
#include "order/order_normalize.h"
#include "bench_app.h"
#include "shell/app_handle.h"
#include "shell/app_state.h"
#include "shell/command_table.h"
#include "shell/dispatcher.h"
#include "synthetic_vault.h"
#include "bench_calls.h"
#include "vault/file_io.h"
#include "vault/page_file.h"

namespace velmor::bench {
namespace {

struct Harness {
  Harness(const fs::path& dir, const fs::path& root)
      : app(dir / "data"), state(dir / "data"), table(build_command_table()), dispatcher{&table, &app, &state} {
    *state.vault_root.lock() = root;
  }
  // Waits for the answer, also of asynchronous commands.
  std::string call(const std::string& name, Json args = Json::object()) {
    auto responder = std::make_shared<WaitingResponder>();
    dispatch_command(dispatcher, CommandCall{name, std::move(args), responder});
    auto [ok, answer] = responder->wait();
    if (!ok) {
      std::fprintf(stderr, "%s failed: %s\n", name.c_str(), answer.c_str());
      std::exit(1);
    }
    return answer;
  }
  BenchApp app;
  AppState state;
  CommandTable table;
  Dispatcher dispatcher;
};

std::vector<double> timings(int runs, const std::function<void(int)>& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    f(i);
    t.push_back(seconds_since(t0));
  }
  std::sort(t.begin(), t.end());
  return t;
}

double median(const std::vector<double>& sorted) { return sorted[sorted.size() / 2]; }

std::uint64_t read_every_file(const std::vector<fs::path>& dirs) {
  std::uint64_t total = 0;
  std::string bytes;
  for (const fs::path& dir : dirs) {
    for (const auto& e : fs::directory_iterator(dir)) {
      if (read_file_bytes(e.path(), bytes) != 0) std::abort();
      total += bytes.size();
    }
  }
  return total;
}

std::string ms(double s) { return fmt::format("{:9.2f} ms", s * 1e3); }

void row(const std::string& what, double t, double reference) {
  std::printf("  %-46s %s   x%7.3f of reference\n", what.c_str(), ms(t).c_str(), t / reference);
}

void run_size(const fs::path& base, std::size_t pages) {
  std::string pattern = (base / "velmor-trash-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  const fs::path dir = pattern;
  const fs::path root = dir / "vault";

  auto t_gen = Clock::now();
  SyntheticVaultShape shape;
  shape.pages = pages;
  shape.folders = std::max<std::size_t>(5, pages / 50);
  SyntheticVault vault = make_synthetic_vault(root, shape);
  // Every tenth page goes to the trash, as `trash_page` would have put it there.
  std::vector<std::string> active;
  for (std::size_t i = 0; i < vault.page_ids.size(); ++i) {
    const std::string& id = vault.page_ids[i];
    if (i % 10 == 0) fs::rename(pages_dir(root) / (id + ".json"), trash_dir(root) / (id + ".json"));
    else active.push_back(id);
  }
  WriteNotices writes;  // no one listens: the setup's order writes need no record
  fs::remove(trash_page_order_path(root));
  if (!ensure_split_order_files(root, writes).ok()) std::abort();
  std::printf("\n== %zu pages (%zu trashed), %zu folders, %.1f MB of page files, generated in %.1f s\n", pages,
              pages - active.size(), shape.folders, vault.page_bytes / 1e6, seconds_since(t_gen));

  Harness h(dir, root);
  const std::vector<fs::path> page_dirs{pages_dir(root), trash_dir(root)};
  read_every_file(page_dirs);  // warm the page cache
  const int runs = 5;
  const double read_ref = median(timings(runs, [&](int) { read_every_file(page_dirs); }));

  // Each run trashes another page: the vault keeps about the same shape.
  const int trash_runs = 31;
  std::vector<double> trash = timings(trash_runs, [&](int i) {
    h.call("trash_page", Json{{"id", active[static_cast<std::size_t>(i) * 97 % active.size()]}});
  });
  std::size_t listed = 0;
  const double list = median(timings(runs, [&](int) { listed = Json::parse(h.call("list_trashed_pages")).size(); }));
  std::size_t issues = 0;
  const double scan = median(timings(runs, [&](int) { issues = Json::parse(h.call("scan_vault_integrity")).size(); }));

  // Where trash_page's time goes: the order normalisations list both page directories.
  const double listing = median(timings(runs, [&](int) {
    (void)list_note_ids_from_directory_listing(pages_dir(root));
    (void)list_note_ids_from_directory_listing(trash_dir(root));
  }));

  // Where scan_vault_integrity's time goes: the strict page reader over bytes already in memory.
  std::vector<std::string> bytes;
  for (const fs::path& d : page_dirs)
    for (const auto& e : fs::directory_iterator(d)) {
      std::string b;
      if (read_file_bytes(e.path(), b) != 0) std::abort();
      bytes.push_back(std::move(b));
    }
  const double parse = median(timings(3, [&](int) {
    for (const std::string& b : bytes) (void)read_page_file(b);
  }));

  std::printf("reference: reading every page file once (active and trashed) %s\n", ms(read_ref).c_str());
  row("trash_page, median", median(trash), read_ref);
  row("trash_page, slowest", trash.back(), read_ref);
  row(fmt::format("list_trashed_pages ({} pages)", listed), list, read_ref);
  row(fmt::format("scan_vault_integrity ({} issues)", issues), scan, read_ref);
  std::printf("main thread held by trash_page: median %s, slowest %s (of %d calls)\n", ms(median(trash)).c_str(),
              ms(trash.back()).c_str(), trash_runs);
  std::printf("  of which listing both page directories %s (each is listed once; each order file is written\n"
              "  twice, through a flushed temporary file)\n",
              ms(listing).c_str());
  std::printf("scan_vault_integrity: the strict page reader alone over the same files in memory %s\n", ms(parse).c_str());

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
