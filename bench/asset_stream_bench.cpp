// Serving a 1 GiB file through the asset scheme's path: the checks, then the file input stream
// the host hands to WebKit, read to its end as WebKit reads it (8 KiB asynchronous reads). Prints the time and
// the process's peak resident memory beside `cat file > /dev/null` on the same file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gio/gunixinputstream.h>
#include <string>
#include <unistd.h>

#include "config/asset_scope.h"
#include "platform/asset_access.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kFileBytes = std::int64_t{1} << 30;

// VmHWM of this process, in kB.
long peak_rss_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// WebKit takes a scheme's body in asynchronous reads of 8 KiB on the main loop.
struct Reader {
  GMainLoop* loop;
  std::int64_t total = 0;
  char buffer[8192];
};

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto* reader = static_cast<Reader*>(data);
  gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
  if (n <= 0) return g_main_loop_quit(reader->loop);
  reader->total += n;
  g_input_stream_read_async(G_INPUT_STREAM(source), reader->buffer, sizeof reader->buffer, G_PRIORITY_DEFAULT,
                            nullptr, on_read, reader);
}

std::int64_t read_as_webkit_does(GInputStream* stream) {
  Reader reader{g_main_loop_new(nullptr, FALSE)};
  g_input_stream_read_async(stream, reader.buffer, sizeof reader.buffer, G_PRIORITY_DEFAULT, nullptr, on_read, &reader);
  g_main_loop_run(reader.loop);
  g_main_loop_unref(reader.loop);
  return reader.total;
}

}  // namespace

int main() {
  const char* base = std::getenv("VELMOR_BENCH_DIR");
  fs::path dir = fs::path(base ? base : fs::temp_directory_path().c_str()) / fmt::format("velmor-asset-stream-{}", ::getpid());
  fs::create_directories(dir);
  const fs::path file = dir / "large.png";
  {
    std::ofstream out(file, std::ios::binary);
  }
  fs::resize_file(file, static_cast<std::uintmax_t>(kFileBytes));  // sparse: no disk is used
  velmor::set_asset_scope_roots({dir});

  // The first read fills the page cache with the file's zero pages; both timings read it warm.
  const std::string cat_command = fmt::format("cat '{}' > /dev/null", file.string());
  int cat = std::system(cat_command.c_str());
  auto start = std::chrono::steady_clock::now();
  if (cat == 0) cat = std::system(cat_command.c_str());
  const double cat_seconds = seconds_since(start);

  const long rss_before = peak_rss_kb();
  start = std::chrono::steady_clock::now();
  velmor::platform::AssetAnswer answer =
      velmor::platform::answer_asset_request("asset://localhost" + file.string());
  std::int64_t read = 0;
  if (answer.status == 200) {
    GInputStream* stream = g_unix_input_stream_new(answer.file.release(), TRUE);
    read = read_as_webkit_does(stream);
    g_object_unref(stream);
  }
  const double stream_seconds = seconds_since(start);
  const long rss_after = peak_rss_kb();
  fs::remove_all(dir);

  if (cat != 0 || answer.status != 200 || answer.length != kFileBytes || read != kFileBytes) {
    std::fprintf(stderr, "asset stream: failed (cat %d, status %d, length %lld, read %lld)\n", cat, answer.status,
                 static_cast<long long>(answer.length), static_cast<long long>(read));
    return 1;
  }
  std::printf("asset stream of 1 GiB: %.2f s, peak RSS %.1f MiB (grew %.1f MiB while serving)\n", stream_seconds,
              rss_after / 1024.0, (rss_after - rss_before) / 1024.0);
  std::printf("reference cat > /dev/null: %.2f s\n", cat_seconds);
  std::printf("ratio stream/cat: %.2f; memory grown per GiB served: %.1f MiB\n", stream_seconds / cat_seconds,
              (rss_after - rss_before) / 1024.0);
  return 0;
}
