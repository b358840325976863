// File-sized commands through the real dispatcher, with a main loop of our own that runs every
// callback the commands hand to the main thread (as GTK's would) and the dispatch itself:
//
//   - import_pptx of a PowerPoint bomb: one slide of ~262 MB of tiny elements in a ~1 MB
//     package, within every bound of the reader;
//   - import_image_paths of a 4000×3000 HEIC photo (decoded to PNG) and of a 1 GiB file;
//   - write_image_bytes of 12 MB, its bytes as the page sends them (a JSON array in the text);
//   - copy_image_to_clipboard of a large PNG, onto an in-memory clipboard;
//   - export_markdown_bundle with one 50 MB file, as the page sends it;
//   - read_page of a 50 MB page and write_page of a 20 MB one, its text as the page sends it;
//   - every command that writes pages or folders, sent while turning sync off after a fall-back
//     to the local vault copies the cloud vault back (a switch that keeps such writes waiting
//     for its whole copy), the first of them a 20 MB save.
//
// For each: the command's whole time (what a command run on the main thread would hold it for,
// the reference), the longest single hold of the main thread (target: at most 50 ms), and the
// peak of the process's resident memory above what it was before the call, beside the file's
// size (target: at most 2x; none for the pages, which are parsed into a tree). For the switch:
// each command's longest hold while it waits for the switch and once it is answered.
//
// Usage: velmor_bench_off_main [case ...]
//   cases: pptx heic big write clipboard export read save switch (default: all)
// VELMOR_BENCH_DIR chooses the disk the files are made on.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <future>
#include <malloc.h>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <vips/vips.h>
#include <zip.h>

#include "assets/clipboard.h"
#include "assets/image_codec.h"
#include "json/json_writer.h"
#include "shell/command_table.h"
#include "shell/dispatcher.h"
#include "synthetic_vault.h"
#include "sync/offline_mark.h"
#include "sync/sync_services.h"
#include "sync/sync_state.h"
#include "vault/page_store.h"
#include "vault/vault_paths.h"

namespace velmor::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The main thread: runs posted functions one at a time and remembers the longest.
class MainLoop {
 public:
  MainLoop() : thread_([this] { run(); }) {}
  ~MainLoop() {
    {
      std::lock_guard l(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void post(std::function<void()> fn) {
    {
      std::lock_guard l(mutex_);
      queue_.push_back(std::move(fn));
    }
    cv_.notify_all();
  }
  double take_longest() { return longest_.exchange(0); }
  // Waits until everything posted so far has run, the function running now included (a
  // command answered inside its dispatch may still be freeing what it held).
  void drain() {
    std::promise<void> ran;
    post([&ran] { ran.set_value(); });
    ran.get_future().wait();
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock l(mutex_);
        cv_.wait(l, [&] { return stop_ || !queue_.empty(); });
        if (stop_ && queue_.empty()) return;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      auto t0 = Clock::now();
      fn();
      double held = seconds_since(t0);
      double seen = longest_.load();
      while (held > seen && !longest_.compare_exchange_weak(seen, held)) {
      }
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stop_ = false;
  std::atomic<double> longest_{0};
  std::thread thread_;
};

class MemoryClipboard : public Clipboard {
 public:
  void request_types(std::function<void(std::vector<std::string>)> done) override { done({}); }
  void request_data(const std::string&, std::function<void(std::optional<std::string>)> done) override { done(std::nullopt); }
  void request_text(std::function<void(std::optional<std::string>)> done) override { done(std::nullopt); }
  bool set_entries(std::vector<ClipboardEntry> entries) override {
    entries_ = std::move(entries);
    return true;
  }
  void clear() { entries_ = {}; }

 private:
  std::vector<ClipboardEntry> entries_;
};

class LoopApp : public AppHandle {
 public:
  LoopApp(fs::path dir, MainLoop& loop) : dir_(std::move(dir)), loop_(loop) {}
  DirResult app_data_dir() override { return dir_; }
  DirResult app_config_dir() override { return dir_; }
  void emit_all(std::string_view event, const OrderedJson& payload) override {
    if (event != "icloud-sync-progress") return;
    std::lock_guard l(phase_mutex_);
    phase_ = payload.value("phase", "");
    phase_changed_.notify_all();
  }
  std::string phase() {
    std::lock_guard l(phase_mutex_);
    return phase_;
  }
  // Waits until the switch reports `phase` (or has ended with "done" or "error").
  std::string wait_for_phase(const std::string& wanted) {
    std::unique_lock l(phase_mutex_);
    phase_changed_.wait(l, [&] { return phase_ == wanted || phase_ == "done" || phase_ == "error"; });
    return phase_;
  }
  void forget_phase() {
    std::lock_guard l(phase_mutex_);
    phase_.clear();
  }
  void emit_to(std::string_view, std::string_view, const OrderedJson&) override {}
  AppWindow* window(std::string_view) override { return nullptr; }
  void run_on_main(std::function<void()> fn) override { loop_.post(std::move(fn)); }
  Clipboard* clipboard() override { return &clipboard_; }
  MemoryClipboard clipboard_;

 private:
  fs::path dir_;
  MainLoop& loop_;
  std::mutex phase_mutex_;
  std::condition_variable phase_changed_;
  std::string phase_;
};

class WaitingResponder : public Responder {
 public:
  void resolve(std::string text) override { finish(std::move(text), true); }
  void reject(std::string text) override { finish(std::move(text), false); }
  void wait() {
    std::unique_lock l(mutex_);
    cv_.wait(l, [&] { return done_; });
  }
  bool answered() {
    std::lock_guard l(mutex_);
    return done_;
  }
  std::string answer;
  bool ok = false;
  Clock::time_point at;

 private:
  void finish(std::string text, bool resolved) {
    std::lock_guard l(mutex_);
    answer = std::move(text);
    ok = resolved;
    at = Clock::now();
    done_ = true;
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
};

std::uint64_t resident_bytes() {
  std::ifstream in("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  in >> size >> resident;
  return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Samples the resident memory while `f` runs; the peak above the start.
std::uint64_t peak_extra_memory(const std::function<void()>& f) {
  ::malloc_trim(0);
  const std::uint64_t before = resident_bytes();
  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> peak{before};
  std::thread sampler([&] {
    while (!done.load()) {
      std::uint64_t now = resident_bytes();
      if (now > peak.load()) peak.store(now);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  f();
  done = true;
  sampler.join();
  std::uint64_t now = resident_bytes();
  if (now > peak.load()) peak.store(now);
  return peak.load() > before ? peak.load() - before : 0;
}

struct Bench {
  explicit Bench(const fs::path& dir)
      : dir(dir), root(dir / "vault"), app(dir / "data", loop), state(dir / "data"), table(build_command_table()),
        dispatcher{&table, &app, &state} {
    if (!ensure_vault_layout(root).ok()) std::abort();
    *state.vault_root.lock() = root;
  }

  struct Figures {
    double total = 0, longest_hold = 0;
    std::uint64_t peak = 0;
    std::string answer;
  };

  // The call dispatched from the main loop, with its argument object as the page's text.
  Figures call(const std::string& name, std::string args_text) {
    Figures f;
    (void)loop.take_longest();
    auto responder = std::make_shared<WaitingResponder>();
    auto shared_text = std::make_shared<std::string>(std::move(args_text));
    f.peak = peak_extra_memory([&] {
      auto t0 = Clock::now();
      loop.post([this, name, responder, shared_text] {
        CommandCall call{name, std::nullopt, responder, "main"};
        call.args_text = std::move(*shared_text);
        dispatch_command(dispatcher, std::move(call));
      });
      responder->wait();
      f.total = seconds_since(t0);
      // Let the callbacks queued after the answer run too.
      loop.drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      loop.drain();
    });
    f.longest_hold = loop.take_longest();
    if (!responder->ok) {
      std::fprintf(stderr, "%s failed: %.300s\n", name.c_str(), responder->answer.c_str());
      std::exit(1);
    }
    f.answer = std::move(responder->answer);
    return f;
  }

  fs::path dir, root;
  MainLoop loop;
  LoopApp app;
  AppState state;
  CommandTable table;
  Dispatcher dispatcher;
};

// `memory_target`: false where the command parses the whole file into a tree (pages), which no
// bound on memory beside the file's size is set for.
void report(const char* what, const Bench::Figures& f, std::uint64_t file_bytes, const char* file_what,
            bool memory_target = true) {
  std::printf("\n== %s\n", what);
  std::printf("  %-44s %10.1f MB\n", file_what, file_bytes / 1e6);
  std::printf("  %-44s %10.1f ms   (reference: held by a main-thread command)\n", "whole command", f.total * 1e3);
  std::printf("  %-44s %10.2f ms   target <= 50 ms   %s\n", "longest main-thread hold", f.longest_hold * 1e3,
              f.longest_hold <= 0.050 ? "ok" : "OVER");
  const double ratio = file_bytes ? static_cast<double>(f.peak) / static_cast<double>(file_bytes) : 0;
  if (memory_target)
    std::printf("  %-44s %10.1f MB   x%.2f of the file, target <= 2   %s\n", "peak extra resident memory", f.peak / 1e6,
                ratio, ratio <= 2.0 ? "ok" : "OVER");
  else
    std::printf("  %-44s %10.1f MB   x%.2f of the file\n", "peak extra resident memory", f.peak / 1e6, ratio);
}

std::string json_text(const Json& value) { return compact_json_text(value); }

// A PowerPoint package whose one slide is `slide_bytes` of tiny empty elements, a random one now
// and then so that it deflates to the ratio asked for.
fs::path write_bomb(const fs::path& dir, std::size_t slide_bytes) {
  std::string slide =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:sld xmlns:a=\"urn:a\" xmlns:p=\"urn:p\"><p:cSld><p:spTree>"
      "<p:sp><p:txBody>";
  std::mt19937 rng(7);
  static const char* tiny[] = {"<a:p/>", "<a:r/>", "<a:t/>", "<a:p><a:r/></a:p>"};
  // Runs of one element, of random lengths: about the ratio of the tester's package (243:1).
  while (slide.size() < slide_bytes) {
    const char* element = tiny[rng() % 4];
    for (unsigned n = 12 + rng() % 24; n > 0; --n) slide += element;
  }
  slide += "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
  const fs::path path = dir / "bomb.pptx";
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) std::abort();
  std::vector<std::string> keep{
      "<p:presentation xmlns:p=\"urn:p\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<p:sldIdLst><p:sldId id=\"256\" r:id=\"rId1\"/></p:sldIdLst></p:presentation>",
      "<Relationships><Relationship Id=\"rId1\" Target=\"slides/slide1.xml\"/></Relationships>", std::move(slide)};
  const char* names[] = {"ppt/presentation.xml", "ppt/_rels/presentation.xml.rels", "ppt/slides/slide1.xml"};
  for (int i = 0; i < 3; ++i) {
    zip_source_t* source = zip_source_buffer(archive, keep[i].data(), keep[i].size(), 0);
    zip_int64_t index = source ? zip_file_add(archive, names[i], source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) std::abort();
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
  }
  if (zip_close(archive) != 0) std::abort();
  return path;
}

void run_pptx(Bench& b) {
  const std::size_t slide_bytes = 262'000'000;
  const fs::path deck = write_bomb(b.dir, slide_bytes);
  b.state.chosen_paths.remember(PathChoice::OpenFile, deck.native());
  auto f = b.call("import_pptx", json_text(Json{{"path", deck.string()}}));
  std::printf("\n   package %.2f MB, slide %.0f MB, ratio %.0f:1", fs::file_size(deck) / 1e6, slide_bytes / 1e6,
              static_cast<double>(slide_bytes) / static_cast<double>(fs::file_size(deck)));
  report("import_pptx of a PowerPoint bomb (was 45.5 s held, +4.5 GB)", f, fs::file_size(deck), "package");
  std::printf("  %-44s %s\n", "answer", f.answer.substr(0, 120).c_str());
}

void run_heic(Bench& b) {
  ensure_image_library();
  VipsImage* noise = nullptr;
  VipsImage* photo = nullptr;
  if (vips_gaussnoise(&noise, 4000, 3000, "mean", 128.0, "sigma", 30.0, nullptr) != 0) std::abort();
  VipsImage* bands[3] = {noise, noise, noise};
  VipsImage* joined = nullptr;
  if (vips_bandjoin(bands, &joined, 3, nullptr) != 0) std::abort();
  if (vips_cast(joined, &photo, VIPS_FORMAT_UCHAR, nullptr) != 0) std::abort();
  const fs::path path = b.dir / "photo.heic";
  if (vips_heifsave(photo, path.c_str(), "compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC, "Q", 50, nullptr) != 0) {
    std::fprintf(stderr, "HEIC encoding unavailable: %s\n", vips_error_buffer());
    return;
  }
  g_object_unref(photo);
  g_object_unref(joined);
  g_object_unref(noise);
  b.state.chosen_paths.remember(PathChoice::OpenFile, path.native());
  auto f = b.call("import_image_paths", json_text(Json{{"paths", Json::array({path.string()})}}));
  report("import_image_paths of a 4000x3000 HEIC photo (was 5.6 s held)", f, fs::file_size(path), "file");
  std::printf("  %-44s %s\n", "  (memory: the decoded pixels and the PNG, not copies of the file)", "");
}

void run_big(Bench& b) {
  const fs::path path = b.dir / "big.png";
  {
    // A PNG signature and a 100x100 header (no preview), then 1 GiB of noise.
    std::ofstream out(path, std::ios::binary);
    const unsigned char head[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                  0,    0,   0,   100, 0,    0,    0,    100, 8, 2, 0, 0,  0,   0,   0,   0,   0};
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    std::mt19937_64 rng(3);
    std::vector<std::uint64_t> block(1 << 17);
    for (int i = 0; i < 1024; ++i) {
      for (auto& v : block) v = rng();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
  }
  b.state.chosen_paths.remember(PathChoice::OpenFile, path.native());
  auto f = b.call("import_image_paths", json_text(Json{{"paths", Json::array({path.string()})}}));
  report("import_image_paths of a 1 GiB file (was 11.2 s held, +1 GB)", f, fs::file_size(path), "file");
  fs::remove(path);
}

void run_write(Bench& b) {
  const std::size_t n = 12'000'000;
  std::string args = "{\"bytes\":[137,80,78,71,13,10,26,10";
  args.reserve(n * 4 + 64);
  std::mt19937 rng(5);
  for (std::size_t i = 8; i < n; ++i) {
    args += ',';
    args += std::to_string(rng() % 256);
  }
  args += "],\"mime\":\"image/png\",\"sourceName\":\"drop.png\"}";
  std::printf("\n   argument text %.1f MB", args.size() / 1e6);
  auto f = b.call("write_image_bytes", std::move(args));
  report("write_image_bytes of 12 MB (was 7.1 s held, +508 MB)", f, n, "image bytes");
}

void run_clipboard(Bench& b) {
  ensure_image_library();
  VipsImage* noise = nullptr;
  VipsImage* joined = nullptr;
  VipsImage* image = nullptr;
  if (vips_gaussnoise(&noise, 6000, 4000, "mean", 128.0, "sigma", 40.0, nullptr) != 0) std::abort();
  VipsImage* bands[3] = {noise, noise, noise};
  if (vips_bandjoin(bands, &joined, 3, nullptr) != 0) std::abort();
  if (vips_cast(joined, &image, VIPS_FORMAT_UCHAR, nullptr) != 0) std::abort();
  const fs::path path = b.dir / "large.png";
  if (vips_pngsave(image, path.c_str(), "compression", 1, nullptr) != 0) std::abort();
  g_object_unref(image);
  g_object_unref(joined);
  g_object_unref(noise);
  b.state.chosen_paths.remember(PathChoice::OpenFile, path.native());
  auto f = b.call("copy_image_to_clipboard", json_text(Json{{"path", path.string()}}));
  report("copy_image_to_clipboard of a large PNG (was 9.3 s held for 1 GB)", f, fs::file_size(path), "file");
  std::printf("  %-44s %.1f MB\n", "  of which the decoded pixels", 6000.0 * 4000 * 3 / 1e6);
  b.loop.post([&b] { b.app.clipboard_.clear(); });
}

void run_export(Bench& b) {
  const fs::path out = b.dir / "export";
  fs::create_directories(out);
  b.state.chosen_paths.remember(PathChoice::Folder, out.native());
  std::string content;
  content.reserve(50'000'000);
  while (content.size() < 50'000'000) content += "A line of a long page, with *some* words and a [link](x).\n";
  const std::size_t size = content.size();
  Json files = Json::array({Json{{"relativePath", "long.md"}, {"content", std::move(content)}}});
  std::string args = json_text(Json{{"req", {{"targetDir", out.string()}, {"files", std::move(files)}, {"overwriteMode", "overwrite"}}}});
  files = Json();
  auto f = b.call("export_markdown_bundle", std::move(args));
  report("export_markdown_bundle with a 50 MB file (was 5.1 s held)", f, size, "file");
}


// A page of about `bytes` of prose in the editor's nodes, as the synthetic vaults write them.
PageFile big_page(VaultGenerator& gen, const std::string& id, std::size_t bytes, const std::string& title) {
  PageFile page = gen.page(id, std::nullopt, false, false, 1);
  page.title = title;
  Json& nodes = page.content["content"];
  nodes[0] = Json{{"type", "title"}, {"content", Json::array({gen.text_node(title)})}};
  // The pretty text is about 1.6 times the compact one for these nodes.
  std::size_t compact = 0;
  while (compact * 16 / 10 < bytes) {
    Json block = gen.block(false);
    compact += block.dump().size();
    nodes.push_back(std::move(block));
  }
  return page;
}

std::string write_big_page(const fs::path& root, VaultGenerator& gen, const std::string& id, std::size_t bytes,
                           const std::string& title) {
  const std::string text = page_file_pretty_text(big_page(gen, id, bytes, title));
  write_plain(pages_dir(root) / (id + ".json"), text);
  return text;
}

// The save the interface sends after an edit of the page read from disk: the whole page and the
// tag it read.
std::string save_args_text(const fs::path& root, const std::string& id, const std::string& new_title) {
  auto read = read_page_from_disk(root, id);
  if (!read) std::abort();
  read->page.title = new_title;
  read->page.content["content"][0] = Json{{"type", "title"}, {"content", Json::array({Json{{"type", "text"}, {"text", new_title}}})}};
  OrderedJson req = {{"page", page_file_to_json(read->page)}, {"expectedEtag", read->etag}};
  return compact_json_text(OrderedJson{{"req", std::move(req)}});
}

void run_read(Bench& b) {
  VaultGenerator gen(11);
  const std::string id = gen.id();
  const std::string text = write_big_page(b.root, gen, id, 50'000'000, "A long page");
  auto f = b.call("read_page", json_text(Json{{"id", id}}));
  report("read_page of a 50 MB page (was 2.1-2.8 s held in the program)", f, text.size(), "page file", false);
  fs::remove(pages_dir(b.root) / (id + ".json"));
}

void run_save(Bench& b) {
  VaultGenerator gen(12);
  const std::string id = gen.id();
  const std::string text = write_big_page(b.root, gen, id, 20'000'000, "A long page");
  std::string args = save_args_text(b.root, id, "A long page, edited");
  std::printf("\n   argument text %.1f MB", args.size() / 1e6);
  auto f = b.call("write_page", std::move(args));
  report("write_page of a 20 MB page (was 0.74 s held in the program)", f, text.size(), "page file", false);
  std::printf("  %-44s %s\n", "answer", f.answer.substr(0, 120).c_str());
  fs::remove(pages_dir(b.root) / (id + ".json"));
}

// Turning sync off after a start fell back to the local vault: the switch copies the cloud vault
// back over the local one and keeps page writes waiting for the whole copy. Each command that
// writes pages or folders is sent once the copy runs, in a switch of its own.
void run_switch(Bench& b) {
  const fs::path cloud = b.dir / "cloud";
  const fs::path docs = cloud / "Documents";
  auto made = make_synthetic_vault(docs, {.pages = 10000, .folders = 20, .seed = 5});
  VaultGenerator gen(13);
  const std::string big_cloud = gen.id();
  write_big_page(docs, gen, big_cloud, 50'000'000, "A long page in the cloud");
  const auto local = default_vault_root(b.app);
  if (!local || !ensure_vault_layout(*local).ok()) std::abort();
  const std::string big_local = gen.id();
  write_big_page(*local, gen, big_local, 20'000'000, "A long page");
  std::printf("\n   cloud vault: %zu pages, %.0f MB and a 50 MB page; local vault: a 20 MB page",
              made.page_ids.size(), made.page_bytes / 1e6);
  *b.state.vault_root.lock() = *local;
  // The local vault's own pages for the commands below, made outside the switches.
  auto plain_call = [&](const std::string& name, const Json& args) { return b.call(name, json_text(args)).answer; };
  const std::string small = Json::parse(plain_call("create_page", Json{{"title", "To trash"}}))["page"]["id"];
  const std::string trashed = Json::parse(plain_call("create_page", Json{{"title", "Trashed"}}))["page"]["id"];
  (void)plain_call("trash_page", Json{{"id", trashed}});
  const std::string versioned = Json::parse(plain_call("create_page", Json{{"title", "Versioned"}}))["page"]["id"];
  {
    std::string args = save_args_text(*local, versioned, "Versioned, edited");
    (void)b.call("write_page", std::move(args));
  }
  const Json versions = Json::parse(plain_call("list_page_versions", Json{{"id", versioned}}));
  const std::string version_id = versions.at(0).at("versionId");
  const std::string version_etag = read_page_from_disk(*local, versioned)->etag;
  auto folder = Json::parse(plain_call("create_folder", Json{{"name", "A folder"}}));

  struct Case {
    std::string name;
    std::function<std::string()> args;
  };
  const std::vector<Case> cases = {
      {"write_page", [&] { return save_args_text(*local, big_local, "A long page, saved during a switch"); }},
      {"create_page", [] { return json_text(Json{{"title", "Made during a switch"}}); }},
      {"create_folder", [] { return json_text(Json{{"name", "Made during a switch"}}); }},
      {"trash_page", [&] { return json_text(Json{{"id", small}}); }},
      {"delete_trashed_page", [&] { return json_text(Json{{"id", trashed}}); }},
      {"restore_page_version",
       [&] { return json_text(Json{{"id", versioned}, {"versionId", version_id}, {"expectedEtag", version_etag}}); }},
      {"delete_trashed_folder", [&] { return json_text(Json{{"id", folder["id"]}}); }},
      {"empty_trash", [] { return json_text(Json::object()); }},
  };
  std::printf("\n\n== commands sent while turning sync off after a fall-back copies the cloud vault back\n");
  std::printf("  %-24s %12s %12s %16s  %s\n", "command", "switch", "whole", "longest hold", "answered");
  double worst = 0;
  for (const Case& c : cases) {
    if (c.name == "delete_trashed_folder") (void)plain_call("trash_folder", Json{{"id", folder["id"]}});
    // As a start that fell back to the local vault leaves it.
    if (!write_sync_state(b.app, {true, docs.string()}).ok()) std::abort();
    record_offline_fallback_mark(b.state.app_data_dir, static_cast<std::int64_t>(sync_now_unix_millis()) - 5000);
    *b.state.vault_root.lock() = *local;
    b.app.forget_phase();
    std::string args = c.args();
    (void)b.loop.take_longest();
    const auto t0 = Clock::now();
    if (b.call("disable_icloud_sync", "{}").answer != "null") std::abort();
    if (b.app.wait_for_phase("copying") != "copying") {
      std::fprintf(stderr, "the switch ended before its copy was seen\n");
      std::exit(1);
    }
    auto responder = std::make_shared<WaitingResponder>();
    const auto sent = Clock::now();
    b.loop.post([&b, &c, responder, args = std::move(args)]() mutable {
      CommandCall call{c.name, std::nullopt, responder, "main"};
      call.args_text = std::move(args);
      dispatch_command(b.dispatcher, std::move(call));
    });
    responder->wait();
    const std::string phase_at_answer = b.app.phase();
    b.app.wait_for_phase("done");
    const double switch_time = seconds_since(t0);
    b.loop.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    b.loop.drain();
    const double held = b.loop.take_longest();
    worst = std::max(worst, held);
    if (!responder->ok) {
      std::fprintf(stderr, "%s failed: %.300s\n", c.name.c_str(), responder->answer.c_str());
      std::exit(1);
    }
    std::printf("  %-24s %9.0f ms %9.0f ms %13.2f ms  %s (%s)\n", c.name.c_str(), switch_time * 1e3,
                std::chrono::duration<double>(responder->at - sent).count() * 1e3, held * 1e3,
                held <= 0.050 ? "ok" : "OVER", phase_at_answer == "done" ? "after the switch" : ("during: " + phase_at_answer).c_str());
  }
  std::printf("  %-44s %10.2f ms   target <= 50 ms   %s\n", "longest main-thread hold of all", worst * 1e3,
              worst <= 0.050 ? "ok" : "OVER");
  *b.state.vault_root.lock() = b.root;
}

}  // namespace
}  // namespace velmor::bench

int main(int argc, char** argv) {
  using namespace velmor::bench;
  std::vector<std::string> cases;
  for (int i = 1; i < argc; ++i) cases.emplace_back(argv[i]);
  if (cases.empty()) cases = {"pptx", "heic", "big", "write", "clipboard", "export", "read", "save", "switch"};
  const char* base = std::getenv("VELMOR_BENCH_DIR");
  std::string pattern = ((base ? fs::path(base) : fs::temp_directory_path()) / "velmor-offmain-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  // The cloud folder of the switch case; read when a switch starts.
  ::setenv("VELMOR_CLOUD_CONTAINER", (fs::path(pattern) / "cloud").c_str(), 1);
  {
    Bench b{fs::path(pattern)};
    for (const std::string& c : cases) {
      if (c == "pptx") run_pptx(b);
      else if (c == "heic") run_heic(b);
      else if (c == "big") run_big(b);
      else if (c == "write") run_write(b);
      else if (c == "clipboard") run_clipboard(b);
      else if (c == "export") run_export(b);
      else if (c == "read") run_read(b);
      else if (c == "save") run_save(b);
      else if (c == "switch") run_switch(b);
      else std::fprintf(stderr, "unknown case %s\n", c.c_str());
    }
  }
  fs::remove_all(pattern);
}
