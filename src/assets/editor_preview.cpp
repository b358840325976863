/*
 * Makes reduced copies of large images on background threads and announces the outcome of each job
 * by event. A queued job goes to a pool worker, which reads the blob, shrinks it, turns it
 * upright, encodes it and writes the preview file. Only then is the preview entered in the
 * metadata record, so a record does not name a file before it has been written. The pool's mutex
 * guards the queue and the worker count and is released while a job runs; the record is updated
 * under the store lock shared with imports and collections.
 */
#include "assets/editor_preview.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <vips/vips.h>

#include "assets/asset_dirs.h"
#include "assets/asset_meta.h"
#include "assets/asset_store_lock.h"
#include "assets/image_codec.h"
#include "assets/image_header.h"
#include "shell/fs_util.h"
#include "shell/usable_cores.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"

namespace velmor {

namespace {

// The clamp comes before the cast because converting an out-of-range double to an integer is
// undefined. The floor of 1 keeps a very thin image visible: 10000 x 3 scaled by 0.08 gives 800 x
// 0.24, which becomes 800 x 1.
std::uint32_t round_side(double value) {
  double r = std::round(value);  // halves away from zero
  r = std::clamp(r, 0.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max()));
  return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(r));
}

AppError decode_failure(std::string_view text) {
  return app_error("ImageError", fmt::format("Decode image for preview: {}", text));
}

// Returns null when the library cannot open the data. The image reads from the caller's buffer
// without copying it, so the bytes must outlive it, and sequential access allows one pass from top
// to bottom. The shrink option is passed only above 1 because it belongs to the JPEG loader;
// others do not know it.
VipsImagePtr open_for_preview(std::string_view bytes, int jpeg_shrink) {
  VipsImage* image;
  if (jpeg_shrink > 1)
    image = vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                       VIPS_FAIL_ON_ERROR, "shrink", jpeg_shrink, nullptr);
  else
    image = vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                       VIPS_FAIL_ON_ERROR, nullptr);
  return VipsImagePtr(image);
}

// The largest JPEG scale-on-decode (1/2, 1/4, 1/8) that still leaves at least the target size,
// so that the resize only ever reduces.
int jpeg_shrink_for(std::uint32_t width, std::uint32_t height, std::uint32_t target_width, std::uint32_t target_height) {
  // Tried from the strongest reduction down. For 4000 x 3000 with a target of 800 x 600, 8 leaves
  // 500 x 375, which is too small, and 4 leaves 1000 x 750, so 4 is returned.
  for (int shrink : {8, 4, 2})
    if (width / shrink >= target_width && height / shrink >= target_height) return shrink;
  return 1;
}

// Turns the decoded image upright by its EXIF orientation.
VipsImagePtr apply_orientation(VipsImage* image, std::uint8_t orientation) {
  VipsImage* a = nullptr;
  VipsImage* b = nullptr;
  int rc = 0;
  switch (orientation) {
    case 2: rc = vips_flip(image, &a, VIPS_DIRECTION_HORIZONTAL, nullptr); break;
    case 3: rc = vips_rot(image, &a, VIPS_ANGLE_D180, nullptr); break;
    case 4: rc = vips_flip(image, &a, VIPS_DIRECTION_VERTICAL, nullptr); break;
    case 5:  // transpose: a quarter turn clockwise, then mirrored
    case 7:  // transverse: three quarter turns clockwise, then mirrored
      // Two steps through b. The flipped image holds its own reference to its input, so b can be
      // released straight after, whether or not the flip succeeded.
      rc = vips_rot(image, &b, orientation == 5 ? VIPS_ANGLE_D90 : VIPS_ANGLE_D270, nullptr);
      if (rc == 0) rc = vips_flip(b, &a, VIPS_DIRECTION_HORIZONTAL, nullptr);
      if (b) g_object_unref(b);
      break;
    case 6: rc = vips_rot(image, &a, VIPS_ANGLE_D90, nullptr); break;
    case 8: rc = vips_rot(image, &a, VIPS_ANGLE_D270, nullptr); break;
    // Orientation 1 and unknown values hand back the same image. The extra reference lets the
    // caller's pointer and the returned one each release their own.
    default: g_object_ref(image); return VipsImagePtr(image);
  }
  if (rc != 0) return nullptr;
  return VipsImagePtr(a);
}

// Baseline JPEG, quality 80 on the standard tables, 4:4:4, standard Huffman tables, a JFIF
// header with square pixels, no EXIF or ICC; every pixel as 8-bit RGB.
Result<std::string> encode_preview_jpeg(VipsImage* image) {
  auto failure = [] { return app_error("ImageError", "Encode preview JPEG: " + take_image_library_error("encoder failed")); };
  VipsImage* rgb = nullptr;
  if (vips_colourspace(image, &rgb, VIPS_INTERPRETATION_sRGB, nullptr) != 0) return failure();
  VipsImagePtr rgb_owner(rgb);
  VipsImagePtr three;
  // JPEG has no alpha channel, so bands after the first three are dropped.
  if (vips_image_get_bands(rgb) > 3) {
    VipsImage* cut = nullptr;
    if (vips_extract_band(rgb, &cut, 0, "n", 3, nullptr) != 0) return failure();
    three.reset(cut);
  } else {
    // rgb_owner and three now point at the same image, and each will release one reference.
    g_object_ref(rgb);
    three.reset(rgb);
  }
  VipsImage* bytes8 = nullptr;
  if (vips_cast(three.get(), &bytes8, VIPS_FORMAT_UCHAR, nullptr) != 0) return failure();
  VipsImagePtr bytes8_owner(bytes8);
  void* buffer = nullptr;
  size_t length = 0;
  if (vips_jpegsave_buffer(bytes8, &buffer, &length, "Q", 80, "optimize_coding", FALSE, "interlace", FALSE, "strip", TRUE,
                           "subsample_mode", VIPS_FOREIGN_SUBSAMPLE_OFF, "trellis_quant", FALSE, "overshoot_deringing",
                           FALSE, "optimize_scans", FALSE, "quant_table", 0, nullptr) != 0)
    return failure();
  // The library allocated the buffer, so it is copied into the string and then freed with g_free.
  std::string out(static_cast<const char*>(buffer), length);
  g_free(buffer);
  // The library writes no JFIF segment; it goes right after the start-of-image marker: version
  // 1.1, no density unit (an aspect ratio only), 1:1, no thumbnail.
  static constexpr char kJfif[] = "\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00";
  // Offset 2 is just past the start-of-image marker; nothing is inserted if an APP0 segment is
  // already there. The length comes from sizeof because the segment contains zero bytes, less one
  // for the literal's terminator, which makes 18 bytes.
  if (out.size() >= 2 && out.compare(2, 2, "\xFF\xE0") != 0) out.insert(2, kJfif, sizeof kJfif - 1);
  return out;
}

// 8-bit and 16-bit images go to the encoder as they are; other formats are converted to sRGB
// first. The outer pointer keeps the converted image alive until encoding is done.
Result<std::string> encode_preview_png(VipsImage* image) {
  VipsImagePtr source;
  VipsImage* in = image;
  VipsBandFormat format = vips_image_get_format(image);
  if (format != VIPS_FORMAT_UCHAR && format != VIPS_FORMAT_USHORT) {
    VipsImage* srgb = nullptr;
    if (vips_colourspace(image, &srgb, VIPS_INTERPRETATION_sRGB, nullptr) != 0)
      return app_error("ImageError", "Encode preview PNG: " + take_image_library_error("encoder failed"));
    source.reset(srgb);
    in = srgb;
  }
  auto png = encode_deterministic_png(in);
  if (!png) return app_error("ImageError", "Encode preview PNG: " + take_image_library_error("encoder failed"));
  return std::move(*png);
}

// The record is read again here, not carried in the job, and the lock is held from that read to
// the write, so changes made meanwhile by other holders of the lock are kept. A record that is
// gone or does not parse is left alone.
void record_preview_silently(const fs::path& root, const std::string& asset_id, const EditorPreview& preview) {
  const fs::path meta_dir = assets_meta_dir(root);
  const fs::path meta_path = meta_dir / (asset_id + ".json");
  std::lock_guard store(asset_store_lock());  // a collection's move of the record is not undone
  std::string bytes;
  if (read_file_bytes(meta_path, bytes) != 0) return;
  auto meta = parse_asset_meta(bytes, "Parse asset meta");
  if (!meta) return;
  meta->preview_ext = preview.ext;
  meta->preview_width = preview.width;
  meta->preview_height = preview.height;
  auto text = serialize_asset_meta(*meta, "Serialize asset meta");
  if (!text) return;
  (void)atomic_write_bytes(meta_dir, meta_path, *text);
}

// Exceptions stop here so that a failed announcement cannot end the worker or hide the job's own
// outcome.
void emit_best_effort(AppHandle& app, std::string_view event, const std::string& asset_id) {
  try {
    app.emit_all(event, Json(asset_id));
  } catch (...) {
    // Nobody waits on a lost announcement; the figure asks again when it is shown next.
  }
}

void run_preview_job(const PreviewJob& job) {
  std::string bytes;
  if (int err = read_file_bytes(job.blob_path, bytes)) {
    log_line(fmt::format("[preview] Read blob for {}: {}", job.asset_id, os_error_text(err)));
    emit_best_effort(*job.app, kPreviewFailedEvent, job.asset_id);
    return;
  }
  Result<std::optional<EditorPreview>> result = generate_editor_preview(bytes, job.asset_id, job.width, job.height, job.root);
  if (!result) {
    log_line(fmt::format("[preview] Background generation failed for {}: {}", job.asset_id, describe(result.error())));
    emit_best_effort(*job.app, kPreviewFailedEvent, job.asset_id);
    return;
  }
  // An empty result means the image already fits the preview box: nothing was written, so nothing
  // is recorded or announced.
  if (!*result) return;
  // Recorded before the event goes out, so a page that asks again on hearing it can find the
  // preview through the record.
  record_preview_silently(job.root, job.asset_id, **result);
  emit_best_effort(*job.app, kPreviewGeneratedEvent, job.asset_id);
}

// Threads are started on demand and end once the queue is empty. mutex_ guards queue_ and
// workers_; limit_ never changes and is read without it.
class PreviewPool {
 public:
  static PreviewPool& instance() {
    static PreviewPool* pool = new PreviewPool();  // never destroyed: workers are detached
    return *pool;
  }

  std::size_t limit() const { return limit_; }

  void submit(PreviewJob job) {
    std::unique_lock<std::mutex> l(mutex_);
    queue_.push_back(std::move(job));
    // At the limit the job simply waits. A worker checks the queue and gives up its place in the
    // count under one hold of the mutex, so a job added while workers are counted is not left
    // behind.
    if (workers_ >= limit_) return;
    try {
      std::thread(&PreviewPool::work, this).detach();
      // Counting after the start is sound because the mutex is still held: the new thread blocks
      // on it before it can look at the queue or lower the count.
      ++workers_;
    } catch (const std::system_error& e) {
      if (workers_ > 0) return;  // a running worker takes the job
      // The mutex has been held since the push, so the last entry is still this job. With no
      // worker to take it, it is removed and reported as failed, after unlocking so that the event
      // is not sent under the mutex.
      PreviewJob lost = std::move(queue_.back());
      queue_.pop_back();
      l.unlock();
      log_line(fmt::format("[preview] No worker could be started for {}: {}", lost.asset_id, e.what()));
      emit_best_effort(*lost.app, kPreviewFailedEvent, lost.asset_id);
    }
  }

  void wait_idle() {
    std::unique_lock<std::mutex> l(mutex_);
    // An empty queue is not enough, since a job leaves the queue before it runs.
    done_.wait(l, [&] { return queue_.empty() && workers_ == 0; });
  }

 private:
  // Each generation may hold a decoded image of up to the decode limit, and the library already
  // spreads one image over several threads: two at once keep memory bounded.
  PreviewPool() : limit_(std::clamp<std::size_t>(usable_cores() / 2, 1, 2)) {}

  void work() {
    pthread_setname_np(pthread_self(), "editor-preview");
    std::unique_lock<std::mutex> l(mutex_);
    while (!queue_.empty()) {
      // Moved into a local before unlocking, so no other worker can take the job and its data
      // lives until the run ends.
      PreviewJob job = std::move(queue_.front());
      queue_.pop_front();
      l.unlock();
      // An exception leaving a detached thread would terminate the whole program; here it costs
      // one job and the worker goes on to the next.
      try {
        run_preview_job(job);
      } catch (const std::exception& e) {
        log_line(fmt::format("[preview] Background generation failed for {}: {}", job.asset_id, e.what()));
        emit_best_effort(*job.app, kPreviewFailedEvent, job.asset_id);
      }
      l.lock();
    }
    // Workers end when the queue is drained, so an idle program holds no preview threads.
    --workers_;
    if (workers_ == 0) done_.notify_all();
  }

  // Half the usable cores, held between 1 and 2: one core gives 0 and so 1, eight give 4 and so 2.
  const std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<PreviewJob> queue_;
  std::size_t workers_ = 0;
};

}  // namespace

// Scales the longer side to 800 in either direction: 4000 x 3000 becomes 800 x 600, but 400 x 200
// would grow to 800 x 400. Callers therefore rule out small images first, which also keeps out a
// zero size and its division by zero.
PreviewBox editor_preview_box(std::uint32_t width, std::uint32_t height) {
  const double s = static_cast<double>(kEditorPreviewBox) / static_cast<double>(std::max(width, height));
  return PreviewBox{round_side(width * s), round_side(height * s)};
}

Result<std::optional<EditorPreview>> generate_editor_preview(std::string_view bytes, const std::string& asset_id,
                                                             std::uint32_t width, std::uint32_t height, const fs::path& root) {
  if (std::max(width, height) <= kEditorPreviewBox) return std::optional<EditorPreview>{};
  ensure_image_library();

  // Orientation from a header-only pass; an unreadable one means none.
  auto header = read_image_header(bytes);
  const std::uint8_t orientation = header ? header->orientation : 1;
  const PreviewBox box = editor_preview_box(width, height);

  // Opening reads only the header, as the library decodes on demand, so the size limit below is
  // checked before memory is spent on pixels.
  VipsImagePtr probe = open_for_preview(bytes, 1);
  if (!probe) return decode_failure(take_image_library_error("format not recognised"));
  const std::uint32_t stored_w = static_cast<std::uint32_t>(vips_image_get_width(probe.get()));
  const std::uint32_t stored_h = static_cast<std::uint32_t>(vips_image_get_height(probe.get()));
  if (decoded_size_bytes(probe.get()) > kImageDecodeLimitBytes)
    return decode_failure(fmt::format("an image of {} x {} pixels exceeds the decoding limit of {} MiB", stored_w, stored_h,
                                      kImageDecodeLimitBytes >> 20));

  // Fit the upright image in the box; the size is then taken back to the stored orientation.
  const bool swaps = orientation_swaps_axes(orientation);
  const double upright_w = swaps ? stored_h : stored_w;
  const double upright_h = swaps ? stored_w : stored_h;
  const double factor = std::min(box.width / upright_w, box.height / upright_h);
  const std::uint32_t new_w = round_side(upright_w * factor);
  const std::uint32_t new_h = round_side(upright_h * factor);
  // The resize runs before the turn, so its target must be in stored orientation: an upright 450 x
  // 600 from a quarter-turned image becomes a target of 600 x 450.
  const std::uint32_t target_w = swaps ? new_h : new_w;
  const std::uint32_t target_h = swaps ? new_w : new_h;

  VipsImagePtr source = std::move(probe);
  const char* loader = vips_foreign_find_load_buffer(bytes.data(), bytes.size());
  // Only JPEG can be reduced while decoding, which saves time and memory. Other formats keep using
  // the probe, whose pixels have not been read yet.
  if (loader && std::string_view(loader).find("Jpeg") != std::string_view::npos) {
    int shrink = jpeg_shrink_for(stored_w, stored_h, target_w, target_h);
    if (shrink > 1) {
      source = open_for_preview(bytes, shrink);
      if (!source) return decode_failure(take_image_library_error("decoder failed"));
    }
  }
  // Messages left by the calls so far would otherwise be mixed into the text of a later failure.
  vips_error_clear();

  VipsImage* resized = nullptr;
  // Measured against the source as opened, which may already be reduced: 4000 pixels opened at a
  // quarter are 1000, so a target of 800 needs 0.8. Separate scales let both rounded sides be met.
  const double hscale = static_cast<double>(target_w) / vips_image_get_width(source.get());
  const double vscale = static_cast<double>(target_h) / vips_image_get_height(source.get());
  if (vips_resize(source.get(), &resized, hscale, "vscale", vscale, "kernel", VIPS_KERNEL_LINEAR, nullptr) != 0)
    return decode_failure(take_image_library_error("resize failed"));
  VipsImagePtr resized_owner(resized);
  // Decoding happens here, so a damaged body is a decode failure and not an encoder's.
  VipsImagePtr pixels(vips_image_copy_memory(resized));
  if (!pixels) return decode_failure(take_image_library_error("decoder failed"));
  // Turning needs pixels out of order, which a sequential source cannot give, so it works on the
  // copy in memory, which is also the smaller image.
  VipsImagePtr upright = apply_orientation(pixels.get(), orientation);
  if (!upright) return decode_failure(take_image_library_error("orientation failed"));

  EditorPreview preview;
  // Read after the turn, so the recorded size is the one shown on screen.
  preview.width = static_cast<std::uint32_t>(vips_image_get_width(upright.get()));
  preview.height = static_cast<std::uint32_t>(vips_image_get_height(upright.get()));
  Result<std::string> encoded = std::string();
  // Transparency decides the format, since JPEG cannot store it.
  if (vips_image_hasalpha(upright.get())) {
    preview.ext = "png";
    encoded = encode_preview_png(upright.get());
  } else {
    preview.ext = "jpg";
    encoded = encode_preview_jpeg(upright.get());
  }
  if (!encoded) return std::move(encoded).error();

  const fs::path dir = assets_derived_editor_dir(root);
  if (int err = create_dir_all(dir)) return io_error("Create derived editor dir", errno_code(err));
  // The name is the one resolve_asset_path builds from the id and the recorded extension; the two
  // must stay in step.
  Status written = atomic_write_bytes(dir, dir / (asset_id + "." + preview.ext), *encoded);
  if (!written) return std::move(written).error();
  return std::optional<EditorPreview>(std::move(preview));
}

// Returns without waiting for the job; its outcome arrives as an event.
void spawn_preview_generation(PreviewJob job) { PreviewPool::instance().submit(std::move(job)); }

std::size_t preview_worker_limit() { return PreviewPool::instance().limit(); }

void wait_for_preview_generation() { PreviewPool::instance().wait_idle(); }

}  // namespace velmor
