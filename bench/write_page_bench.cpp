// `write_page` through the command dispatcher, for a changed and an unchanged save of a 4 KB and
// a 64 KB page, each set beside the bare disk work a changed save cannot avoid: two atomic
// writes of the page's bytes (the version of the old file and the new file), each with its
// file and directory flush, one after the other. The save does the same durable work, but
// writes and flushes the version beside the page's temporary file.
//
// The flushed writes cost a different amount from one moment to the next (the device, the
// journal, other programs), so the three are interleaved round by round, in a rotating order,
// on the same disk and in the same directories, and each figure is the median of its rounds.
// The whole measurement runs three times per size; the ratios printed last are the medians of
// the three runs' ratios.
//
// Usage: velmor_bench_write_page [rounds]   (default 200 per size and run)
// The vault lives in a temporary directory under $VELMOR_BENCH_DIR (default: the system's
// temporary directory); point it at the disk you care about.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_app.h"
#include "bench_calls.h"
#include "shell/app_handle.h"
#include "shell/app_state.h"
#include "shell/command_table.h"
#include "shell/dispatcher.h"
#include "vault/atomic_write.h"
#include "vault/page_file.h"
#include "vault/vault_paths.h"

namespace velmor {
namespace {

using Clock = std::chrono::steady_clock;

fs::path bench_base_dir() {
  const char* dir = std::getenv("VELMOR_BENCH_DIR");
  return dir && *dir ? fs::path(dir) : fs::temp_directory_path();
}

// A vault, a state and a dispatcher over the real command table.
struct Bench {
  Bench() {
    std::string pattern = (bench_base_dir() / "velmor-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    dir = pattern;
    root = dir / "vault";
    if (!ensure_vault_layout(root).ok()) std::abort();
    app = std::make_unique<BenchApp>(dir / "data");
    state = std::make_unique<AppState>(dir / "data");
    *state->vault_root.lock() = root;
    table = build_command_table();
    dispatcher = Dispatcher{&table, app.get(), state.get()};
  }
  ~Bench() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // The answer text, or an abort: a failed save would make every figure meaningless.
  std::string call(const std::string& name, Json args) {
    // A save is answered from the blocking pool.
    auto responder = std::make_shared<bench::WaitingResponder>();
    dispatch_command(dispatcher, CommandCall{name, std::move(args), responder});
    auto [ok, answer] = responder->wait();
    if (!ok) {
      std::fprintf(stderr, "%s failed: %s\n", name.c_str(), answer.c_str());
      std::exit(1);
    }
    return std::move(answer);
  }

  fs::path dir, root;
  std::unique_ptr<BenchApp> app;
  std::unique_ptr<AppState> state;
  CommandTable table;
  Dispatcher dispatcher{};
};

const char* const kId = "0a7f5c2e-1b3d-4e8f-9a6b-1c2d3e4f5a6b";
// The reference's own page file, in the same pages directory.
const char* const kReferenceId = "1b8e6d3f-2c4e-4f90-8b7c-2d3e4f5a6b7c";

// A page whose stored file is about `bytes` long: a title node and paragraphs of text.
PageFile page_of_size(std::size_t bytes) {
  PageFile page;
  page.id = kId;
  page.title = "Benchmark page";
  page.created_at = page.updated_at = "2024-05-01T10:00:00+00:00";
  Json nodes = Json::array();
  nodes.push_back(Json{{"type", "title"}, {"content", Json::array({Json{{"type", "text"}, {"text", page.title}}})}});
  page.content = Json{{"type", "doc"}, {"content", nodes}};
  const std::string sentence = "The quick brown fox jumps over the lazy dog, then rests a while. ";
  while (page_file_pretty_text(page).size() < bytes) {
    Json paragraph{{"type", "paragraph"},
                   {"attrs", {{"indent", 0}}},
                   {"content", Json::array({Json{{"type", "text"}, {"text", sentence + sentence + sentence}}})}};
    page.content["content"].push_back(paragraph);
  }
  return page;
}

Json save_args(const PageFile& page, const std::string& etag) {
  return Json{{"req", {{"page", page_file_to_json(page)}, {"expectedEtag", etag}}}};
}

std::string etag_of_answer(const std::string& answer) { return Json::parse(answer).at("etag").get<std::string>(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

struct Figures {
  double reference = 0, changed = 0, unchanged = 0;  // microseconds, medians
};

Figures measure(std::size_t size, int rounds) {
  Bench b;
  PageFile page = page_of_size(size);
  const std::string bytes = page_file_pretty_text(page);
  std::string etag = etag_of_answer(b.call("write_page", Json{{"req", {{"page", page_file_to_json(page)}}}}));

  const fs::path reference_versions = b.dir / "reference-versions";
  fs::create_directories(reference_versions);
  const fs::path pages = b.root / "velmor_pages";
  std::uint64_t reference_n = 0, title_n = 0;

  // Each step's arguments are made before its clock starts.
  const std::function<double()> steps[3] = {
      [&] {
        // A new version file each time, as a save keeps one; the page file is replaced.
        const fs::path version = reference_versions / fmt::format("{}.json", reference_n++ % 20);
        auto t0 = Clock::now();
        if (!atomic_write_bytes(reference_versions, version, bytes).ok()) std::abort();
        if (!atomic_write_bytes(pages, pages / (std::string(kReferenceId) + ".json"), bytes).ok()) std::abort();
        return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
      },
      [&] {
        page.title = fmt::format("Benchmark page {}", title_n++);
        Json args = save_args(page, etag);
        auto t0 = Clock::now();
        std::string answer = b.call("write_page", std::move(args));
        double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        etag = etag_of_answer(answer);
        return us;
      },
      [&] {
        Json args = save_args(page, etag);
        auto t0 = Clock::now();
        std::string answer = b.call("write_page", std::move(args));
        double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        if (etag_of_answer(answer) != etag) std::abort();  // it must have been skipped
        return us;
      },
  };
  std::vector<double> times[3];
  const int warmup = 5;
  for (int round = 0; round < warmup + rounds; ++round) {
    for (int k = 0; k < 3; ++k) {
      const int step = (round + k) % 3;
      double us = steps[step]();
      if (round >= warmup) times[step].push_back(us);
    }
  }
  return Figures{median(times[0]), median(times[1]), median(times[2])};
}

}  // namespace
}  // namespace velmor

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  constexpr int kRuns = 3;
  std::printf("write_page against two flushed atomic writes of the same bytes, interleaved, median of %d rounds, "
              "%d runs:\n",
              rounds, kRuns);
  for (std::size_t size : {std::size_t{4096}, std::size_t{65536}}) {
    std::vector<double> changed, unchanged;
    for (int run = 1; run <= kRuns; ++run) {
      velmor::Figures f = velmor::measure(size, rounds);
      std::printf("  run %d  Changed   %5zu bytes: %10.1f us vs %10.1f us  ratio %.3f\n", run, size, f.changed,
                  f.reference, f.changed / f.reference);
      std::printf("  run %d  Unchanged %5zu bytes: %10.1f us vs %10.1f us  ratio %.3f\n", run, size, f.unchanged,
                  f.reference, f.unchanged / f.reference);
      changed.push_back(f.changed / f.reference);
      unchanged.push_back(f.unchanged / f.reference);
    }
    std::printf("  median of %d runs  Changed   %5zu bytes: ratio %.3f (target at most %.2f)\n", kRuns, size,
                velmor::median(changed), size <= 4096 ? 1.15 : 1.30);
    std::printf("  median of %d runs  Unchanged %5zu bytes: ratio %.3f\n", kRuns, size, velmor::median(unchanged));
  }
  return 0;
}
