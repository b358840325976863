// The Markdown export and text import commands through the command dispatcher, each beside the
// bare disk work of the same bytes measured in the same run:
// - `export_markdown_bundle` of 1,000 pages (about 3 KB of Markdown each) into a new bundle
//   folder, against writing the same 1,000 files the same way (a flushed temporary file renamed
//   into place) and against plain unflushed writes;
// - `read_import_text_file` of a 5 MiB Markdown file, against reading the file and writing its
//   bytes to another file.
// The figures are printed as ratios at the end. $VELMOR_BENCH_DIR chooses the disk.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <fcntl.h>
#include <fmt/format.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_app.h"
#include "shell/app_state.h"
#include "shell/command_table.h"
#include "shell/dispatcher.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"
#include "vault/vault_paths.h"

namespace velmor {
namespace {

// Answers arrive on a pool thread for the asynchronous commands; `wait` blocks until one has.
class BenchResponder : public Responder {
 public:
  void resolve(std::string text) override { finish(std::move(text), true); }
  void reject(std::string text) override { finish(std::move(text), false); }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return answered_; });
  }
  std::string answer;
  bool ok = false;

 private:
  void finish(std::string text, bool success) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer = std::move(text);
    ok = success;
    answered_ = true;
    done_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable done_;
  bool answered_ = false;
};

fs::path bench_base_dir() {
  const char* dir = std::getenv("VELMOR_BENCH_DIR");
  return dir && *dir ? fs::path(dir) : fs::temp_directory_path();
}

struct Bench {
  Bench() {
    std::string pattern = (bench_base_dir() / "velmor-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    dir = pattern;
    root = dir / "vault";
    out = dir / "out";
    fs::create_directories(out);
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
    responder->wait();
    if (!responder->ok) std::fprintf(stderr, "%s: %s\n", name.c_str(), responder->answer.c_str());
    return responder->ok;
  }

  fs::path dir, root, out;
  std::unique_ptr<BenchApp> app;
  std::unique_ptr<AppState> state;
  CommandTable table;
  Dispatcher dispatcher{};
};

// The Markdown of a typical exported page: a title, a heading, paragraphs, a list and a link.
std::string page_markdown(int n) {
  std::string text = fmt::format("# Note {}\n\n## Plans\n\n", n);
  const std::string sentence = "The quick brown **fox** jumps over the *lazy* dog, then rests a while. ";
  while (text.size() < 2800) {
    text += sentence + sentence + "[More](https://example.org/more)\n\n- one item\n- another item\n\n";
  }
  return text;
}

struct ExportSet {
  std::vector<std::string> names;
  std::vector<std::string> texts;
  Json files = Json::array();
  std::size_t bytes = 0;
};

const ExportSet& export_set() {
  static const ExportSet set = [] {
    ExportSet s;
    for (int n = 0; n < 1000; ++n) {
      std::string name = fmt::format("{}Note {} ({:08x}).md", n % 4 == 0 ? "Folder (1234abcd)/" : "", n, n);
      std::string text = page_markdown(n);
      s.bytes += text.size();
      s.files.push_back(Json{{"relativePath", name}, {"content", text}});
      s.names.push_back(std::move(name));
      s.texts.push_back(std::move(text));
    }
    return s;
  }();
  return set;
}

void BM_ExportBundle1000(benchmark::State& s) {
  Bench b;
  const ExportSet& set = export_set();
  // The command writes only into a folder the user chose in a folder dialog.
  b.state->chosen_paths.remember(PathChoice::Folder, b.out.native());
  int n = 0;
  for (auto _ : s) {
    s.PauseTiming();
    Json args{{"req", {{"targetDir", b.out.string()}, {"bundleDirName", fmt::format("Velmor Export {}", n++)}, {"files", set.files}}}};
    s.ResumeTiming();
    if (!b.call("export_markdown_bundle", std::move(args))) s.SkipWithError("export");
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * set.bytes));
}

// The same files written the same durable way, without the command around it.
void BM_AtomicWrites1000(benchmark::State& s) {
  Bench b;
  const ExportSet& set = export_set();
  int n = 0;
  for (auto _ : s) {
    const fs::path bundle = b.out / fmt::format("raw {}", n++);
    fs::create_directories(bundle / "Folder (1234abcd)");
    for (std::size_t i = 0; i < set.names.size(); ++i) {
      const fs::path target = bundle / set.names[i];
      if (!atomic_write_bytes(target.parent_path(), target, set.texts[i]).ok()) s.SkipWithError("write");
    }
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * set.bytes));
}

void BM_PlainWrites1000(benchmark::State& s) {
  Bench b;
  const ExportSet& set = export_set();
  int n = 0;
  for (auto _ : s) {
    const fs::path bundle = b.out / fmt::format("plain {}", n++);
    fs::create_directories(bundle / "Folder (1234abcd)");
    for (std::size_t i = 0; i < set.names.size(); ++i) {
      UniqueFd fd(::open((bundle / set.names[i]).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
      if (!fd.valid() || write_all(fd.get(), set.texts[i]) != 0) s.SkipWithError("write");
    }
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * set.bytes));
}

// A 5 MiB Markdown file made of typical notes.
fs::path write_large_markdown(const fs::path& dir) {
  std::string text;
  for (int n = 0; text.size() + 4096 < (5u << 20); ++n) text += page_markdown(n) + "\n";
  const fs::path file = dir / "large.md";
  if (!atomic_write_bytes(dir, file, text).ok()) std::abort();
  return file;
}

void BM_ReadImportText5MiB(benchmark::State& s) {
  Bench b;
  const fs::path file = write_large_markdown(b.dir);
  // The command reads only what the user chose in an open dialog.
  b.state->chosen_paths.remember(PathChoice::OpenFile, file.native());
  for (auto _ : s) {
    if (!b.call("read_import_text_file", Json{{"path", file.string()}})) s.SkipWithError("read");
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * fs::file_size(file)));
}

void BM_ReadAndWrite5MiB(benchmark::State& s) {
  Bench b;
  const fs::path file = write_large_markdown(b.dir);
  const fs::path copy = b.dir / "copy.md";
  for (auto _ : s) {
    std::string bytes;
    if (read_file_bytes(file, bytes) != 0) s.SkipWithError("read");
    UniqueFd fd(::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.valid() || write_all(fd.get(), bytes) != 0) s.SkipWithError("write");
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * fs::file_size(file)));
}

BENCHMARK(BM_ExportBundle1000)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AtomicWrites1000)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainWrites1000)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadImportText5MiB)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndWrite5MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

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
  auto time = [&](const char* name) {
    auto it = reporter.times.find(std::string(name) + "/min_time:2.000/real_time");
    if (it == reporter.times.end()) it = reporter.times.find(std::string(name) + "/real_time");
    return it == reporter.times.end() ? 0.0 : it->second;
  };
  auto ratio = [&](const char* what, const char* name, const char* reference_name, const char* reference) {
    double t = time(name), r = time(reference_name);
    if (t > 0 && r > 0) std::printf("  %-40s %9.2f ms vs %9.2f ms (%s)  ratio %.2f\n", what, t, r, reference, t / r);
  };
  std::printf("\nAgainst the same bytes on the same disk, same run:\n");
  ratio("export_markdown_bundle, 1,000 pages", "BM_ExportBundle1000", "BM_AtomicWrites1000", "flushed temp + rename");
  ratio("export_markdown_bundle, 1,000 pages", "BM_ExportBundle1000", "BM_PlainWrites1000", "plain writes");
  ratio("read_import_text_file, 5 MiB", "BM_ReadImportText5MiB", "BM_ReadAndWrite5MiB", "read + write");
  benchmark::Shutdown();
  return 0;
}
