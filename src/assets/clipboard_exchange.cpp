#include "assets/clipboard_exchange.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "assets/asset_meta.h"
#include "assets/image_codec.h"
#include "assets/image_files.h"
#include "assets/image_import.h"
#include "json/ascii.h"
#include "json/utf8.h"
#include "shell/task_runtime.h"
#include "shell/fs_util.h"
#include "shell/vault_switch_gate.h"
#include "vault/file_io.h"

namespace velmor {

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point starting at `at` and its length; a malformed byte counts as one non-space unit.
std::pair<char32_t, std::size_t> code_point_at(std::string_view s, std::size_t at) {
  unsigned char b = static_cast<unsigned char>(s[at]);
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || at + n > s.size()) return {0xFFFD, 1};
  char32_t c = n == 1 ? b : b & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
  return {c, n};
}

// Counts the running paste imports so tests can wait for them.
struct ImportTracker {
  std::mutex mutex;
  std::condition_variable idle;
  int running = 0;
};

ImportTracker& import_tracker() {
  static ImportTracker* tracker = new ImportTracker();  // detached threads may outlive statics
  return *tracker;
}

using PastedImage = std::variant<std::string, ClipboardFileImage>;  // PNG bytes, or a named file

void run_background_import(AppHandle* app, AppState* state, const fs::path& read_root, const PastedImage& image,
                           const std::optional<std::string>& payload, const std::optional<std::string>& import_id) {
  Result<AssetMeta> imported = [&] {
    // Waits for a sync switch's last copies, as every import does: else the image would land
    // only in the vault being left while the page names it in the one switched to.
    VaultWriteHold hold(*state, read_root);
    const fs::path& root = hold.root();
    return std::holds_alternative<std::string>(image)
               ? import_single_image(root, std::get<std::string>(image), "png", std::string("clipboard.png"), *app)
               : import_single_image(root, std::get<ClipboardFileImage>(image).bytes, std::get<ClipboardFileImage>(image).ext,
                                     std::get<ClipboardFileImage>(image).source_name, *app);
  }();
  // The caller's import id comes back with the outcome, so that two pastes at once each find
  // their own placeholder.
  const OrderedJson id = import_id ? OrderedJson(*import_id) : OrderedJson(nullptr);
  try {
    if (imported) {
      app->emit_all(kClipboardImportCompleteEvent,
                    OrderedJson{{"asset", asset_meta_to_json(*imported)},
                                {"velmorPayload", payload ? OrderedJson(*payload) : OrderedJson(nullptr)},
                                {"importId", id}});
    } else {
      log_line(fmt::format("[clipboard] Background import failed: {}", describe(imported.error())));
      app->emit_all(kClipboardImportFailedEvent, import_id ? OrderedJson{{"importId", id}} : OrderedJson(nullptr));
    }
  } catch (...) {
    // A lost announcement leaves the placeholder; the user can paste again.
  }
}

// Starts the import thread; false when no thread could be started.
bool start_background_import(AppHandle* app, AppState* state, fs::path root, PastedImage image,
                             std::optional<std::string> payload, std::optional<std::string> import_id) {
  ImportTracker& tracker = import_tracker();
  {
    std::lock_guard<std::mutex> l(tracker.mutex);
    ++tracker.running;
  }
  try {
    std::thread([app, state, root = std::move(root), image = std::move(image), payload = std::move(payload),
                 import_id = std::move(import_id)]() {
      run_background_import(app, state, root, image, payload, import_id);
      ImportTracker& t = import_tracker();
      std::lock_guard<std::mutex> l(t.mutex);
      if (--t.running == 0) t.idle.notify_all();
    }).detach();
    return true;
  } catch (const std::system_error& e) {
    log_line(fmt::format("[clipboard] Could not start the background import: {}", e.what()));
    std::lock_guard<std::mutex> l(tracker.mutex);
    if (--tracker.running == 0) tracker.idle.notify_all();
    return false;
  }
}

// One paste, from the clipboard's types to the answer. Each step continues in the callback of
// the clipboard request before it, on the main thread.
class PasteFlow : public std::enable_shared_from_this<PasteFlow> {
 public:
  PasteFlow(AppHandle& app, AppState& state, Clipboard& clipboard, fs::path root, std::optional<std::string> import_id,
            Reply reply)
      : app_(app), state_(state), clipboard_(clipboard), root_(std::move(root)), import_id_(std::move(import_id)), reply_(std::move(reply)) {}

  void start() {
    clipboard_.request_types([self = shared_from_this()](std::vector<std::string> types) {
      self->types_ = std::move(types);
      self->read_payload();
    });
  }

 private:
  bool offers(std::string_view type) const { return std::find(types_.begin(), types_.end(), type) != types_.end(); }

  void read_payload() {
    if (!offers(kClipboardFigureType)) return read_image();
    clipboard_.request_data(kClipboardFigureType, [self = shared_from_this()](std::optional<std::string> data) {
      self->payload_ = figure_payload_from(data);
      self->read_image();
    });
  }

  void read_image() {
    if (offers(kClipboardPngType)) return read_png(0);
    if (offers(kClipboardTiffType)) {
      clipboard_.request_data(kClipboardTiffType, [self = shared_from_this()](std::optional<std::string> data) {
        if (data) {
          if (auto png = self->convert_tiff(*data)) return self->finish(std::move(*png));
        }
        self->collect_file_candidates(0);
      });
      return;
    }
    collect_file_candidates(0);
  }

  // PNG data decides: empty data goes straight to the file search, TIFF is not consulted. Data
  // that ends short (an owner that gave up part way) is asked for once more; the PNG the owner
  // offers but never gives whole makes the paste fail unless the clipboard also names a file.
  void read_png(int attempt) {
    clipboard_.request_data(kClipboardPngType, [self = shared_from_this(), attempt](std::optional<std::string> data) {
      if (data && !data->empty()) {
        if (is_whole_png(*data)) return self->finish(std::move(*data));
        log_line(fmt::format("[clipboard] The pasted PNG ended short, after {} bytes", data->size()));
        if (attempt == 0) return self->read_png(1);
      }
      if (!data || !data->empty()) self->image_unreadable_ = true;
      self->collect_file_candidates(0);
    });
  }

  std::optional<std::string> convert_tiff(const std::string& tiff) {
    try {
      Result<std::string> png = png_bytes_from_native_image_data(tiff);
      if (!png) {
        log_line(fmt::format("[clipboard] TIFF to PNG conversion failed: {}", describe(png.error())));
        return std::nullopt;
      }
      if (png->empty()) return std::nullopt;
      return std::move(*png);
    } catch (...) {
      log_line("[clipboard] TIFF to PNG conversion panicked — falling back to file URL");
      return std::nullopt;
    }
  }

  // The file-list types in order, then the plain text.
  void collect_file_candidates(std::size_t next) {
    static constexpr const char* kFileListTypes[] = {kClipboardUriListType, kClipboardCopiedFilesType};
    for (; next < std::size(kFileListTypes); ++next) {
      if (!offers(kFileListTypes[next])) continue;
      clipboard_.request_data(kFileListTypes[next], [self = shared_from_this(), next](std::optional<std::string> data) {
        if (data) self->candidates_.push_back(std::move(*data));
        self->collect_file_candidates(next + 1);
      });
      return;
    }
    clipboard_.request_text([self = shared_from_this()](std::optional<std::string> text) {
      if (text) self->candidates_.push_back(std::move(*text));
      auto file = first_clipboard_file_image(self->candidates_);
      if (!file && self->image_unreadable_) return self->fail();
      if (!file) return self->reply_(Json(nullptr));
      self->finish(std::move(*file));
    });
  }

  void finish(PastedImage image) {
    if (!start_background_import(&app_, &state_, root_, std::move(image), payload_, import_id_)) return reply_(Json(nullptr));
    reply_(Json(payload_.value_or(std::string())));
  }

  // An image is on the clipboard but could not be read: the paste answers as one that is
  // coming and then announces its failure, so the page says so instead of pasting nothing.
  void fail() {
    log_line("[clipboard] The clipboard's image could not be read whole");
    reply_(Json(payload_.value_or(std::string())));
    try {
      app_.emit_all(kClipboardImportFailedEvent,
                    import_id_ ? OrderedJson{{"importId", *import_id_}} : OrderedJson(nullptr));
    } catch (...) {
    }
  }

  AppHandle& app_;
  AppState& state_;
  Clipboard& clipboard_;
  const fs::path root_;
  const std::optional<std::string> import_id_;
  Reply reply_;
  std::vector<std::string> types_;
  std::optional<std::string> payload_;
  std::vector<std::string> candidates_;
  bool image_unreadable_ = false;
};

}  // namespace

bool is_whole_png(std::string_view bytes) {
  static constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
  static constexpr std::string_view kEnd("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  return bytes.substr(0, kSignature.size()) == kSignature && bytes.rfind(kEnd) != std::string_view::npos;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto [c, n] = code_point_at(text, begin);
    if (!is_white_space(c)) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    auto [c, n] = code_point_at(text, start);
    if (start + n != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::optional<std::string> figure_payload_from(const std::optional<std::string>& data) {
  if (!data || !is_valid_utf8(*data) || trim_white_space(*data).empty()) return std::nullopt;
  return *data;
}

std::optional<std::string> file_url_path(std::string_view url) {
  constexpr std::string_view kScheme = "file://";
  if (url.size() < kScheme.size() || url.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  std::string_view rest = url.substr(kScheme.size());
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;  // another machine's file
  std::string_view encoded = rest.substr(slash);
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  std::string path;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      path.push_back(encoded[i]);
      continue;
    }
    int hi = i + 1 < encoded.size() ? hex_digit(encoded[i + 1]) : -1;
    int lo = i + 2 < encoded.size() ? hex_digit(encoded[i + 2]) : -1;
    if (hi < 0 || lo < 0) return std::nullopt;
    char c = static_cast<char>(hi * 16 + lo);
    if (c == '\0') return std::nullopt;  // no file-system path holds a NUL
    path.push_back(c);
    i += 2;
  }
  return path;
}

std::optional<std::string> candidate_line_path(std::string_view line) {
  line = trim_white_space(line);
  if (line.empty() || line.front() == '#') return std::nullopt;
  while (!line.empty() && (line.front() == '<' || line.front() == '>')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == '<' || line.back() == '>')) line.remove_suffix(1);
  if (line.empty()) return std::nullopt;
  if (line.size() >= 7 && line.substr(0, 7) == "file://") return file_url_path(line);
  if (line.front() == '/' && line.find('\0') == std::string_view::npos) return std::string(line);
  return std::nullopt;
}

namespace {

// The image file one line names, or none (logged when the file could not be read).
std::optional<ClipboardFileImage> file_image_from_line(std::string_view line) {
  auto path = candidate_line_path(line);
  if (!path) return std::nullopt;
  auto ext = path_extension(*path);
  if (!ext || !is_valid_utf8(*ext)) return std::nullopt;
  std::string normalized = normalize_image_ext(*ext);
  if (!mime_for_ext(normalized)) return std::nullopt;
  ClipboardFileImage image;
  if (int err = read_regular_file(*path, image.bytes)) {
    log_line(fmt::format("[clipboard] Failed to read pasted image file URL {}: {}", lossy_utf8(*path), os_error_text(err)));
    return std::nullopt;
  }
  image.ext = std::move(normalized);
  auto name = final_component(*path);
  if (name && is_valid_utf8(*name)) image.source_name = std::move(*name);
  return image;
}

}  // namespace

std::optional<ClipboardFileImage> first_clipboard_file_image(const std::vector<std::string>& candidates) {
  for (std::string_view rest : candidates) {
    for (;;) {
      std::size_t newline = rest.find('\n');
      std::string_view line = rest.substr(0, newline);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (auto image = file_image_from_line(line)) return image;
      if (newline == std::string_view::npos) break;
      rest.remove_prefix(newline + 1);
    }
  }
  return std::nullopt;
}

void read_clipboard_text(Clipboard* clipboard, Reply reply) {
  if (!clipboard) return reply(Json(nullptr));
  clipboard->request_text([reply](std::optional<std::string> text) { reply(text ? Json(*text) : Json(nullptr)); });
}

namespace {

// The image file as PNG on the blocking pool, then `then` on the main thread with the outcome.
void convert_on_pool(AppHandle& app, const fs::path& path, std::function<void(Result<std::string>)> then) {
  auto png = std::make_shared<std::optional<Result<std::string>>>();
  run_blocking(
      [path, png] {
        try {
          png->emplace(png_bytes_from_image_path(path));
        } catch (const std::exception& e) {
          png->emplace(app_error("Internal", std::string("copy_image_to_clipboard failed: ") + e.what()));
        }
      },
      [&app, png, then = std::move(then)]() mutable {
        app.run_on_main([png, then = std::move(then)]() mutable { then(std::move(**png)); });
      });
}

const AppError& clipboard_refused() {
  static const AppError refused = app_error("ClipboardWriteFailed", "Write image to system clipboard failed");
  return refused;
}

}  // namespace

void copy_image_to_clipboard(AppHandle& app, const fs::path& path, std::optional<std::string> payload, Reply reply) {
  convert_on_pool(app, path, [&app, path, payload = std::move(payload), reply](Result<std::string> png) mutable {
    if (!png) return reply(std::move(png).error());
    Clipboard* clipboard = app.clipboard();
    if (!clipboard) return reply(clipboard_refused());
    const bool with_payload = payload && !trim_white_space(*payload).empty();
    std::vector<ClipboardEntry> entries;
    entries.push_back({kClipboardPngType, std::move(*png)});
    if (with_payload) entries.push_back({kClipboardFigureType, std::move(*payload)});
    if (clipboard->set_entries(std::move(entries))) return reply(Json(nullptr));
    if (!with_payload) return reply(clipboard_refused());
    // A refused payload must not cost the image: the PNG alone, made again (the bytes went to
    // the clipboard that refused them; a copy of a large image is not kept for this rare case).
    convert_on_pool(app, path, [&app, reply](Result<std::string> again) {
      if (!again) return reply(std::move(again).error());
      Clipboard* board = app.clipboard();
      std::vector<ClipboardEntry> alone;
      alone.push_back({kClipboardPngType, std::move(*again)});
      if (board && board->set_entries(std::move(alone))) return reply(Json(nullptr));
      reply(clipboard_refused());
    });
  });
}

void import_image_from_clipboard(AppHandle& app, AppState& state, std::optional<std::string> import_id, Reply reply) {
  auto root = get_vault_root(state);
  if (!root) return reply(std::move(root).error());
  Clipboard* clipboard = app.clipboard();
  if (!clipboard) return reply(Json(nullptr));
  std::make_shared<PasteFlow>(app, state, *clipboard, std::move(root).value(), std::move(import_id), std::move(reply))->start();
}

void wait_for_clipboard_imports() {
  ImportTracker& tracker = import_tracker();
  std::unique_lock<std::mutex> l(tracker.mutex);
  tracker.idle.wait(l, [&] { return tracker.running == 0; });
}

}  // namespace velmor
