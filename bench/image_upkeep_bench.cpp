// The image health scan and the collection of unused images (a dry run and a real one) on a
// synthetic vault of 10,000 pages holding 5,000 images, beside reading every page file once
// (open, read whole, close, in directory order) in the same run. Of the images, 4,500 have
// their blob (a real 400 x 300 PNG, so the scan's decoding of each blob costs what it would),
// 500 are missing; 500 further blobs are named by nothing and old enough to go. The first scan
// in the process decodes every blob; the later ones find them known good.
//
// Usage: velmor_bench_image_upkeep [pages [images]]   (default 10000 5000)
// The vault lives under $VELMOR_BENCH_DIR (default: the system's temporary directory). The page
// cache is warm: every figure is the fastest of repeated runs after a first read.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <functional>
#include <mutex>
#include <string>

#include "bench_app.h"
#include "bench_calls.h"
#include "shell/app_state.h"
#include "shell/command_table.h"
#include "shell/dispatcher.h"
#include "synthetic_vault.h"
#include "vault/file_io.h"
#include "vault/page_file.h"

#include <vips/vips.h>

#include "assets/image_codec.h"

namespace velmor::bench {
namespace {


struct Harness {
  Harness(const fs::path& dir, const fs::path& root)
      : app(dir / "data"), state(dir / "data"), table(build_command_table()), dispatcher{&table, &app, &state} {
    *state.vault_root.lock() = root;
  }
  std::string call(const std::string& name, Json args) {
    auto responder = std::make_shared<WaitingResponder>();
    dispatch_command(dispatcher, CommandCall{name, std::move(args), responder});
    auto [ok, answer] = responder->wait();
    if (!ok) {
      std::fprintf(stderr, "command failed: %s\n", answer.c_str());
      std::exit(1);
    }
    return answer;
  }
  BenchApp app;
  AppState state;
  CommandTable table;
  Dispatcher dispatcher;
};

std::uint64_t read_every_file(const fs::path& dir) {
  std::uint64_t total = 0;
  std::string bytes;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (read_file_bytes(e.path(), bytes) != 0) std::abort();
    total += bytes.size();
  }
  return total;
}

// A photo-like PNG: a light ramp with noise, as a screenshot or a small photo would decode.
std::string blob_image() {
  ensure_image_library();
  VipsImage *noise = nullptr, *xyz = nullptr, *x = nullptr, *sum = nullptr, *bands = nullptr, *cast = nullptr;
  vips_gaussnoise(&noise, 400, 300, "sigma", 8.0, "mean", 0.0, nullptr);
  vips_xyz(&xyz, 400, 300, nullptr);
  vips_extract_band(xyz, &x, 0, nullptr);
  vips_linear1(x, &sum, 0.5, 20.0, nullptr);
  VipsImage* ramp = nullptr;
  vips_add(sum, noise, &ramp, nullptr);
  VipsImage* channels[3] = {ramp, sum, ramp};
  vips_bandjoin(channels, &bands, 3, nullptr);
  vips_cast(bands, &cast, VIPS_FORMAT_UCHAR, nullptr);
  void* buffer = nullptr;
  size_t length = 0;
  if (vips_pngsave_buffer(cast, &buffer, &length, nullptr) != 0) std::abort();
  std::string out(static_cast<const char*>(buffer), length);
  g_free(buffer);
  for (VipsImage* image : {noise, xyz, x, sum, ramp, bands, cast}) g_object_unref(image);
  return out;
}

std::string image_id(std::size_t n) { return fmt::format("{:064x}", n + 1); }

void set_old(const fs::path& path) {
  const struct timespec times[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Gives every second page one figure (so `images` pages hold one each), writes the blobs of
// all but the last tenth, and adds a tenth more blobs that nothing names.
std::size_t add_images(const SyntheticVault& vault, std::size_t images) {
  const fs::path blobs = vault.root / ".app" / "assets" / "blobs";
  fs::create_directories(blobs);
  const std::size_t step = std::max<std::size_t>(1, vault.page_ids.size() / images);
  std::size_t placed = 0;
  std::string bytes;
  const std::string image = blob_image();
  for (std::size_t i = 0; i < vault.page_ids.size() && placed < images; i += step, ++placed) {
    const fs::path path = pages_dir(vault.root) / (vault.page_ids[i] + ".json");
    if (read_file_bytes(path, bytes) != 0) std::abort();
    PageFile page = read_page_file(bytes);
    Json& blocks = page.content["content"];
    Json figure{{"type", "imageFigure"},
                {"attrs", {{"assetId", image_id(placed)}, {"ext", "png"}, {"caption", "a figure"}, {"width", 640}}}};
    blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(2, blocks.size())), figure);
    write_plain(path, page_file_pretty_text(page));
    if (placed < images - images / 10) {
      write_plain(blobs / (image_id(placed) + ".png"), image);
      set_old(blobs / (image_id(placed) + ".png"));
    }
  }
  for (std::size_t n = 0; n < images / 10; ++n) {
    const fs::path unused = blobs / (image_id(images + n) + ".png");
    write_plain(unused, image);
    set_old(unused);
  }
  return placed;
}

std::string ms(double s) { return fmt::format("{:9.2f} ms", s * 1e3); }

void row(const std::string& what, double t, double reference) {
  std::printf("  %-48s %s   x%6.2f of reference\n", what.c_str(), ms(t).c_str(), t / reference);
}

}  // namespace
}  // namespace velmor::bench

int main(int argc, char** argv) {
  using namespace velmor;
  using namespace velmor::bench;
  const std::size_t pages = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
  const std::size_t images = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 5000;
  const char* base_env = std::getenv("VELMOR_BENCH_DIR");
  std::string pattern = (fs::path(base_env ? base_env : fs::temp_directory_path().c_str()) / "velmor-image-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path dir = pattern;
  const fs::path root = dir / "vault";

  SyntheticVaultShape shape;
  shape.pages = pages;
  shape.folders = std::max<std::size_t>(5, pages / 50);
  SyntheticVault vault = make_synthetic_vault(root, shape);
  const std::size_t placed = add_images(vault, images);
  std::printf("== %zu pages, %zu figures (%zu blobs missing), %zu unused blobs\n", pages, placed, images / 10, images / 10);

  Harness h(dir, root);
  const int runs = 5;
  const fs::path pages_path = pages_dir(root);
  read_every_file(pages_path);  // warm the page cache
  const double read_ref = best_of(runs, [&] { read_every_file(pages_path); });
  std::string answer;
  auto first = Clock::now();
  answer = h.call("scan_image_health", Json::object());
  const double scan_first = seconds_since(first);
  const double scan = best_of(runs, [&] { answer = h.call("scan_image_health", Json::object()); });
  const std::size_t issues = Json::parse(answer).size();
  const double dry = best_of(runs, [&] { answer = h.call("gc_assets", Json{{"dryRun", true}}); });
  const std::size_t orphaned = Json::parse(answer).at("orphaned").size();
  auto t0 = Clock::now();
  answer = h.call("gc_assets", Json::object());
  const double real_first = seconds_since(t0);
  const std::size_t moved = Json::parse(answer).at("removed").size();
  const double real_again = best_of(runs, [&] { h.call("gc_assets", Json::object()); });

  std::printf("reference: reading every page file once %s\n", ms(read_ref).c_str());
  row("scan_image_health, first in the process", scan_first, read_ref);
  row(fmt::format("scan_image_health ({} issues)", issues), scan, read_ref);
  row(fmt::format("gc_assets dry run ({} orphaned)", orphaned), dry, read_ref);
  row(fmt::format("gc_assets real, first run ({} moved)", moved), real_first, read_ref);
  row("gc_assets real, nothing left to move", real_again, read_ref);
  fs::remove_all(dir);
  return 0;
}
