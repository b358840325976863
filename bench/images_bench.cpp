// Image import and editor previews on camera-size JPEGs (4000 x 3000, generated at start), each
// beside a reference measured in the same run on the same files:
//   import      import_single_image (hash, blob and metadata written and flushed) against the raw
//               cost of storing the same bytes (temporary file, write, flush, rename)
//   check       the whole-decode check every import makes (`check_whole_image`) on a 4000 x 3000
//               JPEG and PNG against the library's own full decode of the same bytes into memory
//   preview     generate_editor_preview over every file in one process against `vipsthumbnail`
//               over the same files to the same 800-pixel box, by wall time and peak memory
//               (each tool in its own child process, started from a small helper; peak
//               resident size from wait4)
//
// Usage: velmor_bench_images [files]   (default 6)
// The files live under $VELMOR_BENCH_DIR (default: the system's temporary directory).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>
#include <vips/vips.h>

#include "assets/editor_preview.h"
#include "assets/image_check.h"
#include "assets/image_codec.h"
#include "assets/image_header.h"
#include "assets/image_import.h"
#include "bench_app.h"
#include "shell/fs_util.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"
#include "vault/vault_paths.h"

namespace velmor::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The library's full decode of encoded bytes into memory: the reference for the check.
bool full_decode(const std::string& bytes) {
  VipsImagePtr image(vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr));
  if (!image) return false;
  VipsImagePtr pixels(vips_image_copy_memory(image.get()));
  return pixels != nullptr;
}

std::string png_of_jpeg(const std::string& jpeg) {
  VipsImagePtr image(vips_image_new_from_buffer(jpeg.data(), jpeg.size(), "", nullptr));
  void* buffer = nullptr;
  size_t length = 0;
  if (!image || vips_pngsave_buffer(image.get(), &buffer, &length, nullptr) != 0) std::exit(1);
  std::string out(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return out;
}

// A photo-like JPEG: smooth light falloff with sensor-like noise, quality 90.
std::string camera_jpeg(int seed) {
  VipsImage *noise = nullptr, *xyz = nullptr, *x = nullptr, *ramp = nullptr, *sum = nullptr, *bands = nullptr, *cast = nullptr;
  vips_gaussnoise(&noise, 4000, 3000, "sigma", 12.0, "mean", 0.0, "seed", seed, nullptr);
  vips_xyz(&xyz, 4000, 3000, nullptr);
  vips_extract_band(xyz, &x, 0, nullptr);
  vips_linear1(x, &ramp, 200.0 / 4000, 30.0 + seed, nullptr);
  vips_add(ramp, noise, &sum, nullptr);
  VipsImage* channels[3] = {sum, ramp, sum};
  vips_bandjoin(channels, &bands, 3, nullptr);
  vips_cast(bands, &cast, VIPS_FORMAT_UCHAR, nullptr);
  VipsImage* srgb = nullptr;
  vips_copy(cast, &srgb, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
  void* buffer = nullptr;
  size_t length = 0;
  vips_jpegsave_buffer(srgb, &buffer, &length, "Q", 90, nullptr);
  std::string out(static_cast<const char*>(buffer), length);
  g_free(buffer);
  for (VipsImage* image : {noise, xyz, x, ramp, sum, bands, cast, srgb}) g_object_unref(image);
  return out;
}

struct ChildRun {
  double seconds = 0;
  long peak_kib = 0;
};

// Starts the tools from a small helper forked before this process grows: a child's peak
// resident size counts the memory of the process it was forked from until it execs, so forking
// from the benchmark itself would report the benchmark's own peak.
class Launcher {
 public:
  Launcher() {
    int to_helper[2], from_helper[2];
    if (::pipe(to_helper) != 0 || ::pipe(from_helper) != 0) std::exit(1);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(to_helper[1]);
      ::close(from_helper[0]);
      serve(to_helper[0], from_helper[1]);
      ::_exit(0);
    }
    ::close(to_helper[0]);
    ::close(from_helper[1]);
    out_ = to_helper[1];
    in_ = from_helper[0];
  }
  ~Launcher() {
    ::close(out_);
    ::close(in_);
    ::waitpid(pid_, nullptr, 0);
  }

  ChildRun run(const std::vector<std::string>& argv) {
    std::string request;
    for (const auto& a : argv) request += a + '\0';
    std::uint64_t size = request.size();
    if (::write(out_, &size, sizeof size) != sizeof size || ::write(out_, request.data(), size) != static_cast<ssize_t>(size))
      std::exit(1);
    ChildRun run;
    int ok = 0;
    if (::read(in_, &run, sizeof run) != sizeof run || ::read(in_, &ok, sizeof ok) != sizeof ok || !ok) {
      fmt::print(stderr, "{} failed\n", argv[0]);
      std::exit(1);
    }
    return run;
  }

 private:
  static void serve(int in, int out) {
    for (;;) {
      std::uint64_t size = 0;
      if (::read(in, &size, sizeof size) != sizeof size) return;
      std::string request(size, '\0');
      if (::read(in, request.data(), size) != static_cast<ssize_t>(size)) return;
      std::vector<char*> args;
      for (std::size_t at = 0; at < request.size(); at = request.find('\0', at) + 1) args.push_back(request.data() + at);
      args.push_back(nullptr);
      auto t0 = Clock::now();
      pid_t pid = ::fork();
      if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execvp(args[0], args.data());
        ::_exit(127);
      }
      int status = 0;
      struct rusage usage {};
      ::wait4(pid, &status, 0, &usage);
      ChildRun run{seconds_since(t0), usage.ru_maxrss};
      int ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (::write(out, &run, sizeof run) != sizeof run || ::write(out, &ok, sizeof ok) != sizeof ok) return;
    }
  }

  pid_t pid_ = -1;
  int out_ = -1, in_ = -1;
};

// The child mode: one editor preview per file, one after the other.
int preview_files(const fs::path& out_root, int argc, char** argv) {
  ensure_image_library();
  for (int i = 0; i < argc; ++i) {
    std::string bytes;
    if (read_file_bytes(argv[i], bytes) != 0) return 1;
    auto header = read_image_header(bytes);
    if (!header) return 1;
    auto preview = generate_editor_preview(bytes, fmt::format("p{}", i), header->width, header->height, out_root);
    if (!preview || !*preview) return 1;
  }
  return 0;
}

int run(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
  Launcher launcher;
  ensure_image_library();
  const char* base = std::getenv("VELMOR_BENCH_DIR");
  fs::path dir = fs::path(base ? base : fs::temp_directory_path().string()) / fmt::format("velmor-images-bench-{}", ::getpid());
  fs::create_directories(dir / "photos");
  std::vector<std::string> photos;
  std::vector<std::string> paths;
  std::uint64_t total_bytes = 0;
  for (int i = 0; i < count; ++i) {
    photos.push_back(camera_jpeg(i));
    total_bytes += photos.back().size();
    paths.push_back((dir / "photos" / fmt::format("IMG_{:04}.jpg", i)).string());
    if (int err = write_file_direct(paths.back(), photos.back())) return err;
  }
  fmt::print("{} JPEGs of 4000 x 3000, {:.1f} MB in all\n", count, total_bytes / 1e6);

  // Import: each photo into a fresh vault; the previews it starts are waited for outside the
  // timed part so that they do not compete with the next import.
  BenchApp app(dir / "data");
  std::vector<double> import_runs, raw_runs;
  for (int round = 0; round < 3; ++round) {
    fs::path root = dir / fmt::format("vault{}", round);
    if (!ensure_vault_layout(root).ok()) return 1;
    double t = 0;
    for (const auto& photo : photos) {
      auto t0 = Clock::now();
      auto meta = import_single_image(root, photo, "jpg", std::string("IMG.jpg"), app);
      t += seconds_since(t0);
      if (!meta) return 1;
      wait_for_preview_generation();
    }
    import_runs.push_back(t);
    fs::path raw = dir / fmt::format("raw{}", round);
    fs::create_directories(raw);
    auto t0 = Clock::now();
    for (std::size_t i = 0; i < photos.size(); ++i)
      if (!atomic_write_bytes(raw, raw / fmt::format("{}.jpg", i), photos[i]).ok()) return 1;
    raw_runs.push_back(seconds_since(t0));
  }
  const double import_s = median(import_runs), raw_s = median(raw_runs);
  fmt::print("import      {:8.1f} ms/image  {:6.1f} MB/s   raw store {:8.1f} ms/image   ratio {:.2f}\n",
             import_s * 1000 / count, total_bytes / 1e6 / import_s, raw_s * 1000 / count, import_s / raw_s);

  // The whole-decode check, by format, against the library's full decode.
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"JPEG", photos[0]},
                                    std::pair<std::string, std::string>{"PNG", png_of_jpeg(photos[0])}}) {
    std::vector<double> check_runs, decode_runs;
    for (int round = 0; round < 5; ++round) {
      auto t0 = Clock::now();
      if (!check_whole_image(bytes).header) return 1;
      check_runs.push_back(seconds_since(t0));
      t0 = Clock::now();
      if (!full_decode(bytes)) return 1;
      decode_runs.push_back(seconds_since(t0));
    }
    const double check_s = median(check_runs), decode_s = median(decode_runs);
    fmt::print("check {:4}  {:8.1f} ms/image  ({:.1f} MB)   full decode {:8.1f} ms/image   ratio {:.2f}\n", name,
               check_s * 1000, bytes.size() / 1e6, decode_s * 1000, check_s / decode_s);
  }

  // Previews: our generator and vipsthumbnail, each in its own process over all files.
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';
  std::vector<ChildRun> ours, theirs;
  for (int round = 0; round < 5; ++round) {
    fs::path out = dir / fmt::format("previews{}", round);
    fs::path thumbs = dir / fmt::format("thumbs{}", round);
    fs::create_directories(thumbs);
    std::vector<std::string> mine{self, "--preview-files", out.string()};
    mine.insert(mine.end(), paths.begin(), paths.end());
    ours.push_back(launcher.run(mine));
    std::vector<std::string> tool{"vipsthumbnail", "--size", "800x800", "-o", (thumbs / "%s.jpg[Q=80,strip]").string()};
    tool.insert(tool.end(), paths.begin(), paths.end());
    theirs.push_back(launcher.run(tool));
  }
  auto times = [](const std::vector<ChildRun>& runs) {
    std::vector<double> v;
    for (const auto& r : runs) v.push_back(r.seconds);
    return median(v);
  };
  auto peak = [](const std::vector<ChildRun>& runs) {
    long m = 0;
    for (const auto& r : runs) m = std::max(m, r.peak_kib);
    return m;
  };
  const double ours_s = times(ours), theirs_s = times(theirs);
  fmt::print("preview     {:8.1f} ms/image   vipsthumbnail {:8.1f} ms/image   ratio {:.2f}\n", ours_s * 1000 / count,
             theirs_s * 1000 / count, ours_s / theirs_s);
  fmt::print("peak memory {:8.1f} MiB         vipsthumbnail {:8.1f} MiB         ratio {:.2f}\n", peak(ours) / 1024.0,
             peak(theirs) / 1024.0, static_cast<double>(peak(ours)) / peak(theirs));
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}

}  // namespace
}  // namespace velmor::bench

int main(int argc, char** argv) {
  if (argc >= 3 && std::string_view(argv[1]) == "--preview-files")
    return velmor::bench::preview_files(argv[2], argc - 3, argv + 3);
  return velmor::bench::run(argc, argv);
}
