// `write_page` through the command dispatcher, for a changed and an unchanged save of a 4 KB and
// a 64 KB page, each set beside the bare disk work a changed save cannot avoid: two atomic
// writes of the page's bytes (the version of the old file and the new file), each with its
// file and directory flush. The figures are printed as ratios at the end.
//
// The vault lives in a temporary directory under $VELMOR_BENCH_DIR (default: the system's
// temporary directory); point it at the disk you care about.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fmt/format.h>
#include <map>
#include <memory>
#include <string>

#include "bench_app.h"
#include "shell/app_handle.h"
#include "shell/app_state.h"
#include "shell/command_table.h"
#include "shell/dispatcher.h"
#include "vault/atomic_write.h"
#include "vault/page_file.h"
#include "vault/vault_paths.h"

namespace velmor {
namespace {

// Synchronous commands are answered before dispatch returns.
class BenchResponder : public Responder {
 public:
  void resolve(std::string text) override { answer = std::move(text); ok = true; }
  void reject(std::string text) override { answer = std::move(text); ok = false; }
  std::string answer;
  bool ok = false;
};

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

  bool call(const std::string& name, Json args) {
    auto responder = std::make_shared<BenchResponder>();
    dispatch_command(dispatcher, CommandCall{name, std::move(args), responder});
    return responder->ok;
  }

  fs::path dir, root;
  std::unique_ptr<BenchApp> app;
  std::unique_ptr<AppState> state;
  CommandTable table;
  Dispatcher dispatcher{};
};

const char* const kId = "0a7f5c2e-1b3d-4e8f-9a6b-1c2d3e4f5a6b";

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

std::string current_etag(Bench& b) {
  auto responder = std::make_shared<BenchResponder>();
  dispatch_command(b.dispatcher, CommandCall{"read_page", Json{{"id", kId}}, responder});
  return Json::parse(responder->answer).at("etag").get<std::string>();
}

void BM_TwoAtomicWrites(benchmark::State& s) {
  Bench b;
  const std::string bytes = page_file_pretty_text(page_of_size(static_cast<std::size_t>(s.range(0))));
  const fs::path versions = b.dir / "versions";
  fs::create_directories(versions);
  const fs::path pages = b.root / "velmor_pages";
  std::uint64_t n = 0;
  for (auto _ : s) {
    // A new version file each time, as a save keeps one; the page file is replaced.
    if (!atomic_write_bytes(versions, versions / fmt::format("{}.json", n++ % 20), bytes).ok()) s.SkipWithError("write");
    if (!atomic_write_bytes(pages, pages / (std::string(kId) + ".json"), bytes).ok()) s.SkipWithError("write");
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * bytes.size() * 2));
}

void BM_WritePageChanged(benchmark::State& s) {
  Bench b;
  PageFile page = page_of_size(static_cast<std::size_t>(s.range(0)));
  if (!b.call("write_page", Json{{"req", {{"page", page_file_to_json(page)}}}})) s.SkipWithError("first save");
  std::string etag = current_etag(b);
  std::uint64_t n = 0;
  for (auto _ : s) {
    s.PauseTiming();
    page.title = fmt::format("Benchmark page {}", n++);
    Json args = save_args(page, etag);
    s.ResumeTiming();
    auto responder = std::make_shared<BenchResponder>();
    dispatch_command(b.dispatcher, CommandCall{"write_page", std::move(args), responder});
    if (!responder->ok) s.SkipWithError(responder->answer.c_str());
    s.PauseTiming();
    etag = Json::parse(responder->answer).at("etag").get<std::string>();
    s.ResumeTiming();
  }
}

void BM_WritePageUnchanged(benchmark::State& s) {
  Bench b;
  PageFile page = page_of_size(static_cast<std::size_t>(s.range(0)));
  if (!b.call("write_page", Json{{"req", {{"page", page_file_to_json(page)}}}})) s.SkipWithError("first save");
  const std::string etag = current_etag(b);
  for (auto _ : s) {
    s.PauseTiming();
    Json args = save_args(page, etag);
    s.ResumeTiming();
    auto responder = std::make_shared<BenchResponder>();
    dispatch_command(b.dispatcher, CommandCall{"write_page", std::move(args), responder});
    if (!responder->ok) s.SkipWithError(responder->answer.c_str());
  }
}

BENCHMARK(BM_TwoAtomicWrites)->Arg(4 << 10)->Arg(64 << 10)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WritePageChanged)->Arg(4 << 10)->Arg(64 << 10)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WritePageUnchanged)->Arg(4 << 10)->Arg(64 << 10)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Prints the usual table and keeps each run's real time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) times[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  std::map<std::string, double> times;
};

}  // namespace
}  // namespace velmor

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  velmor::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nwrite_page against two atomic writes of the same bytes, same run:\n");
  for (const char* size : {"4096", "65536"}) {
    auto find = [&](const std::string& name) -> double {
      auto it = reporter.times.find(name + "/" + size + "/real_time");
      return it == reporter.times.end() ? 0.0 : it->second;
    };
    double reference = find("BM_TwoAtomicWrites");
    if (reference <= 0) continue;
    for (const char* kind : {"Changed", "Unchanged"}) {
      double t = find(std::string("BM_WritePage") + kind);
      if (t <= 0) continue;
      std::printf("  %-9s %5s bytes: %10.1f us vs %10.1f us  ratio %.3f\n", kind, size, t, reference, t / reference);
    }
  }
  benchmark::Shutdown();
  return 0;
}
