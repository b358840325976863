// Page listing, search, metadata hydration and the integrity scan on synthetic vaults of 1,000
// and 10,000 pages, each set beside a reference measured in the same run on the same files:
//   list_pages, hydration       reading every page file once (open, read, close)
//   search_pages                `rg -F -i -c <term>` over the pages directory, one thread and all
//   scan_vault_integrity        reading every file of the page and folder directories once
// then how long each listing or search call holds the dispatching thread (p95), and a breakdown
// of where the time goes (reading, the strict JSON reader, text building, the search pass of
// each page file and the answer's text).
//
// Usage: velmor_bench_listing [pages ...]   (default 1000 10000; 100000 for growth, about 1.7 GB)
// The vaults live under $VELMOR_BENCH_DIR (default: the system's temporary directory). The
// page cache is warm: every figure is the fastest of repeated runs after a first read.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "json/json_reader.h"
#include "order/order_normalize.h"
#include "shell/app_handle.h"
#include "shell/app_state.h"
#include "shell/command_table.h"
#include "shell/dispatcher.h"
#include "synthetic_vault.h"
#include "bench_calls.h"
#include "vault/file_io.h"
#include "vault/hydration.h"
#include "order/listing.h"
#include "vault/search.h"
#include "vault/page_file.h"
#include "vault/page_match.h"
#include "vault/page_summary.h"
#include "vault/search_text.h"
#include "vault/unicode_text.h"

// Passed to posix_spawnp in run_ripgrep, so that rg runs with this process's environment.
extern char** environ;

namespace velmor::bench {
namespace {

// Stands in for the program's host and times broadcasts: emit_all counts each event and keeps the
// moment of the latest, from which hydrate_all works out when hydration delivered its last result.
// The mutex guards both fields, since events may arrive while another thread calls reset() or
// events().
class BenchApp : public AppHandle {
 public:
  explicit BenchApp(fs::path dir) : dir_(std::move(dir)) {}
  DirResult app_data_dir() override { return dir_; }
  DirResult app_config_dir() override { return dir_; }
  void emit_all(std::string_view, const OrderedJson&) override {
    // The clock is read before the lock is taken, so waiting for the mutex does not make an event
    // look later than it was.
    auto now = Clock::now();
    std::lock_guard<std::mutex> l(mutex_);
    ++events_;
    last_event_ = now;
  }
  void emit_to(std::string_view, std::string_view, const OrderedJson&) override {}
  AppWindow* window(std::string_view) override { return nullptr; }

  // Only the count starts again; last_event_ keeps its old value and means something only once
  // events_ is above zero.
  void reset() {
    std::lock_guard<std::mutex> l(mutex_);
    events_ = 0;
  }
  // Count and time are copied under one lock, so the pair belongs to the same event.
  std::pair<std::size_t, Clock::time_point> events() {
    std::lock_guard<std::mutex> l(mutex_);
    return {events_, last_event_};
  }

 private:
  fs::path dir_;
  std::mutex mutex_;
  std::size_t events_ = 0;
  Clock::time_point last_event_;
};

// Commands may answer from another thread; the caller waits.
class BenchResponder : public Responder {
 public:
  void resolve(std::string text) override { finish(std::move(text), true); }
  void reject(std::string text) override { finish(std::move(text), false); }
  // The predicate also covers an answer that came before the wait began, as when a command answers
  // inside dispatch_command: done_ is then already true and the wait returns at once.
  void wait() {
    std::unique_lock<std::mutex> l(mutex_);
    cv_.wait(l, [&] { return done_; });
  }
  // finish() writes answer and ok under the mutex, but the caller reads them without it, so they
  // may be touched only after wait() has returned.
  std::string answer;
  bool ok = false;

 private:
  void finish(std::string text, bool resolved) {
    std::lock_guard<std::mutex> l(mutex_);
    answer = std::move(text);
    ok = resolved;
    done_ = true;
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
};

// One command table, state and host wired to a dispatcher, with the vault root put straight into
// the state instead of being opened by a command. Calls are made one at a time: call() returns
// only when the answer is there.
struct Harness {
  Harness(const fs::path& dir, const fs::path& root)
      : app(dir / "data"), state(dir / "data"), table(build_command_table()), dispatcher{&table, &app, &state} {
    *state.vault_root.lock() = root;
  }
  // The answer; `hold` is how long the dispatching (main) thread was held.
  std::string call(const std::string& name, Json args, double* hold = nullptr) {
    // Shared ownership, because the command may answer from another thread and needs the responder
    // to live as long as its own copy of the pointer.
    auto responder = std::make_shared<BenchResponder>();
    auto t0 = Clock::now();
    dispatch_command(dispatcher, CommandCall{name, std::move(args), responder});
    // Taken before the wait. A command that hands its work to another thread shows only the cost
    // of the hand-over here, while one that answers inline shows its whole run.
    if (hold) *hold = seconds_since(t0);
    responder->wait();
    // A rejected command ends the benchmark, so no printed figure can come from a call that failed
    // early and looked fast.
    if (!responder->ok) {
      std::fprintf(stderr, "%s failed: %s\n", name.c_str(), responder->answer.c_str());
      std::exit(1);
    }
    // The explicit move is needed because a member reached through a pointer is not moved on
    // return by itself; a copy of a large answer would be counted in the timed runs.
    return std::move(responder->answer);
  }
  // Members are built in this order, and the dispatcher holds the addresses of the other three, so
  // it has to stay last. For the same reason a Harness must stay where it was built.
  BenchApp app;
  AppState state;
  CommandTable table;
  Dispatcher dispatcher;
};

std::vector<fs::path> page_files(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
  return out;
}

// The reference disk work: every page file opened, read whole and closed, in directory order.
std::uint64_t read_every_file(const fs::path& dir) {
  std::uint64_t total = 0;
  std::string bytes;
  for (const auto& e : fs::directory_iterator(dir)) {
    // A file that cannot be read stops the run, since skipping it would make the reference look
    // faster than the full work.
    if (read_file_bytes(e.path(), bytes) != 0) std::abort();
    total += bytes.size();
  }
  return total;
}

// Every file of the four directories the integrity scan reads, once.
std::uint64_t read_every_vault_file(const fs::path& root) {
  std::uint64_t total = 0;
  // A directory that does not exist is passed over, because directory_iterator would throw on it.
  for (const fs::path& dir : {pages_dir(root), trash_dir(root), folders_dir(root), trash_folders_dir(root)})
    if (fs::exists(dir)) total += read_every_file(dir);
  return total;
}

// `rg -F -i -c <term> <dir>` on one thread, or on as many as it likes.
void run_ripgrep(const std::string& term, const fs::path& dir, bool one_thread = true) {
  // Own copies, because argv wants pointers to mutable characters; they live until waitpid has
  // returned.
  std::string pattern = term, path = dir.string();
  // -c prints counts instead of matching lines, -j0 leaves the number of threads to rg, and
  // --no-config keeps a user's settings file from changing what is measured.
  std::vector<char*> argv = {const_cast<char*>("rg"), const_cast<char*>("-F"), const_cast<char*>("-i"),
                             const_cast<char*>("-c"), const_cast<char*>(one_thread ? "-j1" : "-j0"),
                             const_cast<char*>("--no-config"), pattern.data(), path.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Redirects standard output in the child only; the benchmark's own output is untouched.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  if (posix_spawnp(&pid, "rg", &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "rg not found: install the Debian package ripgrep\n");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// The kernel's count of this process's threads, or 0 if the line is not found. "Threads:" is 8
// characters long, so atoi starts right behind it and skips the blank space before the number.
int thread_count() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("Threads:")) return std::atoi(line.c_str() + 8);
  return 0;
}

// The result of one hydration: seconds from the call to the last event, the number of events, and
// the highest thread count seen above the baseline.
struct HydrationRun {
  double to_last_event = 0;
  std::size_t events = 0;
  int peak_extra_threads = 0;
};

// Runs one hydration while a second thread samples the process's thread count. Time is measured to
// the last event received, not to the return of the wait, so the wake-up of this thread is left
// out.
HydrationRun hydrate_all(Harness& h) {
  std::atomic<bool> sampling{true};
  std::atomic<int> peak{0};
  std::thread sampler([&] {
    while (sampling) {
      // Only the sampler writes peak, so a separate load and store lose nothing. A thread that
      // lives for less than the sampling interval can be missed, which makes the peak a lower
      // bound.
      peak = std::max(peak.load(), thread_count());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Read with the sampler already running, so the sampler does not count as an extra thread: a
  // baseline of 2 and a peak of 10 give 8.
  const int baseline = thread_count();
  // Must come before the call, or events of the previous run would be counted again.
  h.app.reset();
  auto t0 = Clock::now();
  h.call("hydrate_page_metadata", Json::object());
  // The command's answer does not mark the end of the work, so the events are read only after this
  // wait.
  wait_for_page_metadata_hydration();
  auto [events, last] = h.app.events();
  // Has to be cleared before the join, since the sampler's loop ends on nothing else.
  sampling = false;
  sampler.join();
  // Held at zero or above, because the samples may all have been taken when fewer threads were
  // alive than at the baseline.
  return {std::chrono::duration<double>(last - t0).count(), events, std::max(0, peak.load() - baseline)};
}

// Seconds as milliseconds in a fixed width, so columns line up: 0.0123 becomes "12.30 ms" with
// four spaces before it.
std::string ms(double s) { return fmt::format("{:9.2f} ms", s * 1e3); }

// Prints a time and its quotient with the reference: 30 ms against 20 ms reads x 1.50, so below 1
// is faster than the reference.
void row(const std::string& what, double t, double reference) {
  std::printf("  %-44s %s   x%6.2f of reference\n", what.c_str(), ms(t).c_str(), t / reference);
}

// Measures one vault size from start to end: generates the vault in a fresh directory, times the
// commands and their references over the same files, then times the inner steps alone, and removes
// the directory. All commands share one Harness, so whatever its state keeps from one call is
// there for the next.
void run_size(const fs::path& base, std::size_t pages) {
  std::string pattern = (base / "velmor-listing-bench-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real directory name only
  // after this call.
  if (!::mkdtemp(pattern.data())) std::abort();
  const fs::path dir = pattern;
  const fs::path root = dir / "vault";

  auto t_gen = Clock::now();
  SyntheticVaultShape shape;
  shape.pages = pages;
  // One folder for every 50 pages, but at least 5: 1,000 pages get 20 folders, 10,000 get 200, and
  // the minimum applies below 250 pages.
  shape.folders = std::max<std::size_t>(5, pages / 50);
  SyntheticVault vault = make_synthetic_vault(root, shape);
  const fs::path pages_path = pages_dir(root);
  std::printf("\n== %zu pages, %zu folders, %.1f MB of page files (%.1f KB a page), generated in %.1f s\n", pages,
              shape.folders, vault.page_bytes / 1e6, vault.page_bytes / 1e3 / pages, seconds_since(t_gen));

  Harness h(dir, root);
  // Small vaults are quick but noisier to time, so they get more runs.
  const int runs = pages <= 1000 ? 9 : 3;
  read_every_file(pages_path);  // warm the page cache

  const double read_ref = best_of(runs, [&] { read_every_file(pages_path); });
  // The answers are decoded after the clock stops.
  std::string answer;
  // Each run overwrites answer, so the count below comes from the last one.
  const double list = best_of(runs, [&] { answer = h.call("list_pages", Json::object()); });
  const std::size_t listed = Json::parse(answer).at("pages").size();
  const double search_rare = best_of(runs, [&] { answer = h.call("search_pages", Json{{"query", kRareTerm}}); });
  const std::size_t rare_hits = Json::parse(answer).size();
  const double search_frequent = best_of(runs, [&] { answer = h.call("search_pages", Json{{"query", kFrequentTerm}}); });
  const std::size_t frequent_hits = Json::parse(answer).size();
  // The rg figures include starting and reaping a process, which the search inside this process
  // does not pay.
  const double rg_rare = best_of(runs, [&] { run_ripgrep(kRareTerm, pages_path); });
  const double rg_frequent = best_of(runs, [&] { run_ripgrep(kFrequentTerm, pages_path); });
  const double rg_all_rare = best_of(runs, [&] { run_ripgrep(kRareTerm, pages_path, false); });
  const double rg_all_frequent = best_of(runs, [&] { run_ripgrep(kFrequentTerm, pages_path, false); });
  // The earlier warm-up read only the pages directory; this one brings in the folder and trash
  // files before they are timed.
  read_every_vault_file(root);
  const double read_vault_ref = best_of(runs, [&] { read_every_vault_file(root); });
  const double integrity = best_of(runs, [&] { answer = h.call("scan_vault_integrity", Json::object()); });
  const std::size_t integrity_issues = Json::parse(answer).size();

  // How long each call holds the thread that dispatches it (the main thread in the program),
  // over repeated calls: the 95th percentile.
  const int hold_runs = pages <= 1000 ? 40 : 20;
  // Sorts the hold times and takes the element at 0.95 * (n - 1), rounded down: index 37 of 40
  // calls, or 18 of 20, so the slowest one or two calls are left out.
  auto hold_p95 = [&](const std::string& name, const Json& args) {
    std::vector<double> holds;
    for (int i = 0; i < hold_runs; ++i) {
      double hold = 0;
      h.call(name, args, &hold);
      holds.push_back(hold);
    }
    std::sort(holds.begin(), holds.end());
    return holds[static_cast<std::size_t>(0.95 * (holds.size() - 1))];
  };
  const double hold_list = hold_p95("list_pages", Json::object());
  const double hold_rare = hold_p95("search_pages", Json{{"query", kRareTerm}});
  const double hold_frequent = hold_p95("search_pages", Json{{"query", kFrequentTerm}});

  HydrationRun hydration;
  std::vector<double> hydration_times;
  for (int i = 0; i < runs; ++i) {
    HydrationRun r = hydrate_all(h);
    hydration_times.push_back(r.to_last_event);
    // The event count is that of the last run, the thread peak is the highest of all runs, and the
    // time set after the loop is the fastest.
    hydration.events = r.events;
    hydration.peak_extra_threads = std::max(hydration.peak_extra_threads, r.peak_extra_threads);
  }
  std::sort(hydration_times.begin(), hydration_times.end());
  hydration.to_last_event = hydration_times.front();

  std::printf("reference: reading every page file once %s\n", ms(read_ref).c_str());
  row(fmt::format("list_pages ({} pages)", listed), list, read_ref);
  row(fmt::format("hydrate_page_metadata, to the last of {} events", hydration.events), hydration.to_last_event, read_ref);
  std::printf("  %-44s %d (pool limit %zu; one thread a page would be %zu)\n", "hydration: peak extra threads",
              hydration.peak_extra_threads, page_metadata_worker_limit(), pages);
  std::printf("reference: rg -F -i -c -j1   rare %s   frequent %s\n", ms(rg_rare).c_str(), ms(rg_frequent).c_str());
  // Each search is set against rg twice: here against one thread, further down against all
  // threads.
  row(fmt::format("search_pages \"{}\" ({} hits)", kRareTerm, rare_hits), search_rare, rg_rare);
  row(fmt::format("search_pages \"{}\" ({} hits)", kFrequentTerm, frequent_hits), search_frequent, rg_frequent);
  std::printf("reference: rg -F -i -c (all threads)   rare %s   frequent %s\n", ms(rg_all_rare).c_str(),
              ms(rg_all_frequent).c_str());
  row(fmt::format("search_pages \"{}\" (target x1.00)", kRareTerm), search_rare, rg_all_rare);
  row(fmt::format("search_pages \"{}\" (target x1.00)", kFrequentTerm), search_frequent, rg_all_frequent);
  std::printf("reference: reading every file of the four page and folder directories once %s\n",
              ms(read_vault_ref).c_str());
  row(fmt::format("scan_vault_integrity ({} issues)", integrity_issues), integrity, read_vault_ref);
  std::printf("main thread held per call, p95 of %d calls (target at most 50 ms):\n", hold_runs);
  std::printf("  %-44s %s\n", "list_pages", ms(hold_list).c_str());
  std::printf("  %-44s %s\n", fmt::format("search_pages \"{}\"", kRareTerm).c_str(), ms(hold_rare).c_str());
  std::printf("  %-44s %s\n", fmt::format("search_pages \"{}\"", kFrequentTerm).c_str(), ms(hold_frequent).c_str());

  // Where the time goes: each step on its own over bytes already in memory. Above 10,000 pages
  // the bytes and the built documents would take many gigabytes: on request only.
  const char* breakdown = std::getenv("VELMOR_BENCH_BREAKDOWN");
  // Exactly 10,000 pages still get the breakdown. The null check comes first because a string_view
  // must not be built from a null pointer.
  if (pages > 10000 && !(breakdown && std::string_view(breakdown) == "1")) {
    std::printf("(the breakdown runs up to 10,000 pages; VELMOR_BENCH_BREAKDOWN=1 asks for it here)\n");
    std::error_code ec;
    // With an error_code, a failed removal does not throw and the results already printed stand.
    fs::remove_all(dir, ec);
    return;
  }
  std::vector<std::string> bytes;
  for (const fs::path& p : page_files(pages_path)) {
    std::string b;
    if (read_file_bytes(p, b) != 0) std::abort();
    bytes.push_back(std::move(b));
  }
  // Parsed once outside the clock, so the text steps below are timed without any JSON reading.
  std::vector<PageFile> parsed;
  for (const std::string& b : bytes) parsed.push_back(read_page_file(b));
  // Collects something from most steps so that the optimiser cannot drop the work as unused.
  std::uint64_t sink = 0;
  const double t_order = best_of(runs, [&] { (void)shallow_normalize_page_order_in_memory(root, "[bench]"); });
  const double t_list_core = best_of(runs, [&] { sink += list_pages(root, 0)->pages.size(); });
  const double t_search_core = best_of(runs, [&] { sink += search_pages(root, kRareTerm)->size(); });
  std::vector<SearchPageResult> frequent_results;
  // The last run's results are kept as input for the next line, which then times the writing of
  // the answer text alone.
  const double t_search_frequent_core = best_of(runs, [&] { frequent_results = *search_pages(root, kFrequentTerm); });
  const double t_search_answer = best_of(runs, [&] { sink += search_results_text(frequent_results).size(); });
  // The command's answer: records written on the scan's threads, beside the records gathered
  // first and written after; in turns, so both see the same load.
  std::vector<double> t_written_on_scan, t_written_after;
  // best_of with one run is a plain timing. There are 27 turns for small vaults and 9 for larger
  // ones, both odd, so the element at size / 2 after sorting is the true median.
  for (int i = 0; i < 3 * runs; ++i) {
    t_written_on_scan.push_back(best_of(1, [&] { sink += search_pages_text(root, kFrequentTerm)->text.size(); }));
    t_written_after.push_back(best_of(1, [&] { sink += search_results_text(*search_pages(root, kFrequentTerm)).size(); }));
  }
  std::sort(t_written_on_scan.begin(), t_written_on_scan.end());
  std::sort(t_written_after.begin(), t_written_after.end());
  // Built once outside the clock, so the per-page figures leave out the preparation of the query.
  const PageQuery frequent_query(kFrequentTerm), rare_query(kRareTerm);
  const double t_match_frequent = best_of(runs, [&] {
    for (const std::string& b : bytes) sink += match_page_file(b, frequent_query).hit.has_value();
  });
  const double t_match_rare = best_of(runs, [&] {
    for (const std::string& b : bytes) sink += match_page_file(b, rare_query).hit.has_value();
  });
  const double t_summary = best_of(runs, [&] {
    for (const std::string& b : bytes) (void)read_page_summary(b);
  });
  const double t_full = best_of(runs, [&] {
    for (const std::string& b : bytes) (void)read_page_file(b);
  });
  const double t_plain = best_of(runs, [&] {
    for (const std::string& b : bytes) sink += Json::parse(b).size();
  });
  // accept checks the syntax without building a document, so the gap to the parse above shows
  // roughly what building costs.
  const double t_accept = best_of(runs, [&] {
    for (const std::string& b : bytes) sink += Json::accept(b);
  });
  const double t_text = best_of(runs, [&] {
    for (const PageFile& p : parsed) {
      std::string body = page_body_text(p.content);
      std::string title = collapse_whitespace(p.title);
      LowercaseMap body_lower(body), title_lower(title);
      sink += count_query_matches(body_lower.lowered(), kFrequentTerm).count +
              count_query_matches(title_lower.lowered(), kFrequentTerm).count;
    }
  });
  // Parallel vectors: lowered[i] belongs to bodies[i]. Both are filled before the clock starts, so
  // the snippet step times only the counting and the cutting of snippets.
  std::vector<std::string> bodies;
  std::vector<LowercaseMap> lowered;
  for (const PageFile& p : parsed) {
    bodies.push_back(page_body_text(p.content));
    lowered.emplace_back(bodies.back());
  }
  const double t_snippets = best_of(runs, [&] {
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      QueryMatches m = count_query_matches(lowered[i].lowered(), kFrequentTerm);
      // A page without a match has no first position and is skipped. The snippet is cut from the
      // original body, with the lower-cased map passed along because the position was found in the
      // lowered text.
      if (m.first) sink += make_snippet_at(bodies[i], lowered[i], *m.first, std::strlen(kFrequentTerm)).size();
    }
  });
  std::printf("where the time goes, all %zu pages:\n", pages);
  std::printf("  %-44s %s\n", "list_pages, no command frame or answer text", ms(t_list_core).c_str());
  std::printf("  %-44s %s\n", "search_pages (rare), no command frame", ms(t_search_core).c_str());
  std::printf("  %-44s %s\n", "search_pages (frequent), no command frame", ms(t_search_frequent_core).c_str());
  std::printf("  %-44s %s\n", "answer text of the frequent search", ms(t_search_answer).c_str());
  std::printf("  %-44s %s (median of %zu)\n", "frequent answer, records written on the scan", ms(t_written_on_scan[t_written_on_scan.size() / 2]).c_str(), t_written_on_scan.size());
  std::printf("  %-44s %s (median of %zu)\n", "frequent answer, records gathered then written", ms(t_written_after[t_written_after.size() / 2]).c_str(), t_written_after.size());
  std::printf(" each step alone, over the bytes in memory:\n");
  std::printf("  %-44s %s\n", "page order, in-memory normalisation", ms(t_order).c_str());
  std::printf("  %-44s %s\n", "strict summary reader (content skipped)", ms(t_summary).c_str());
  std::printf("  %-44s %s\n", "strict page reader (content built)", ms(t_full).c_str());
  std::printf("  %-44s %s\n", "nlohmann::json::parse, for comparison", ms(t_plain).c_str());
  std::printf("  %-44s %s\n", "nlohmann::json::accept (lexing only)", ms(t_accept).c_str());
  std::printf("  %-44s %s\n", "texts built whole, lower-cased map, counting", ms(t_text).c_str());
  std::printf("  %-44s %s\n", "first match and snippet of every page", ms(t_snippets).c_str());
  std::printf("  %-44s %s\n", "search pass of every page (rare)", ms(t_match_rare).c_str());
  std::printf("  %-44s %s\n", "search pass of every page (frequent)", ms(t_match_frequent).c_str());
  // Makes the value of sink matter to the output, so the compiler has to compute it; at most it
  // prints one blank.
  if (sink == 42) std::printf(" ");

  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace velmor::bench

int main(int argc, char** argv) {
  const std::filesystem::path base = velmor::bench::bench_base_dir();
  // Sizes run one after the other, and each removes its vault before the next is generated, so the
  // disk holds only one at a time.
  for (std::size_t n : velmor::bench::page_counts_from_args(argc, argv, {1000, 10000})) velmor::bench::run_size(base, n);
  return 0;
}
