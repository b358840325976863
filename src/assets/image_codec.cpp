#include "assets/image_codec.h"

#include <mutex>

#include <sys/stat.h>

#include <vips/vips.h>

#include "assets/image_files.h"
#include "user_files/user_files.h"
#include "vault/file_io.h"

namespace velmor {

namespace {

VipsImagePtr open_image_from_bytes(std::string_view bytes) {
  // The caller keeps the bytes alive for as long as the image is used.
  return VipsImagePtr(vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                                VIPS_FAIL_ON_ERROR, nullptr));
}

bool within_decode_limit(VipsImage* image) { return decoded_size_bytes(image) <= kImageDecodeLimitBytes; }

// Decodes every pixel now, so that a damaged body fails here rather than inside the encoder.
VipsImagePtr decode_pixels(VipsImage* image) { return VipsImagePtr(vips_image_copy_memory(image)); }

// sRGB through the embedded profile (perceptual intent) when there is one, else the library's
// own conversion for images in other colour spaces; the unconverted image when that fails.
VipsImagePtr to_srgb(VipsImage* image) {
  VipsImage* out = nullptr;
  if (vips_image_get_typeof(image, VIPS_META_ICC_NAME)) {
    int depth = vips_image_get_format(image) == VIPS_FORMAT_USHORT ? 16 : 8;
    if (vips_icc_transform(image, &out, "srgb", "intent", VIPS_INTENT_PERCEPTUAL, "embedded", TRUE, "depth", depth, nullptr) == 0)
      return VipsImagePtr(out);
    vips_error_clear();
  }
  VipsInterpretation kind = vips_image_guess_interpretation(image);
  bool fine = kind == VIPS_INTERPRETATION_sRGB || kind == VIPS_INTERPRETATION_RGB16 || kind == VIPS_INTERPRETATION_B_W ||
              kind == VIPS_INTERPRETATION_GREY16;
  if (!fine && vips_colourspace(image, &out, VIPS_INTERPRETATION_sRGB, nullptr) == 0) return VipsImagePtr(out);
  vips_error_clear();
  g_object_ref(image);
  return VipsImagePtr(image);
}

// `source` is the encoded data the image was opened over; it is freed once the pixels are
// decoded, so the encoded file, the pixels and the PNG are never all held at once.
Result<std::string> png_from_loaded(VipsImagePtr loaded, std::string* source, std::string_view decode_failure) {
  if (!within_decode_limit(loaded.get())) return app_error("InvalidFormat", decode_failure);
  VipsImagePtr pixels = decode_pixels(loaded.get());
  if (!pixels) {
    vips_error_clear();
    return app_error("InvalidFormat", decode_failure);
  }
  loaded.reset();
  if (source) *source = std::string();
  VipsImagePtr srgb = to_srgb(pixels.get());
  pixels.reset();
  auto png = encode_deterministic_png(srgb.get());
  if (!png || png->empty()) {
    vips_error_clear();
    return app_error("InvalidFormat", "Encode clipboard image as PNG failed");
  }
  return std::move(*png);
}

gint64 append_to_string(VipsTargetCustom*, void* data, gint64 length, gpointer out) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), static_cast<std::size_t>(length));
  return length;
}

}  // namespace

void ensure_image_library() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (VIPS_INIT("velmor") != 0) return;
    vips_block_untrusted_set(TRUE);
    // Buffers are opened and dropped once each; a cache of operations only holds memory.
    vips_cache_set_max(0);
  });
}

void VipsImageUnref::operator()(VipsImage* image) const {
  if (image) g_object_unref(image);
}

std::string take_image_library_error(std::string_view fallback) {
  char* text = vips_error_buffer_copy();
  std::string out = text ? text : "";
  g_free(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out.empty() ? std::string(fallback) : out;
}

std::uint64_t decoded_size_bytes(VipsImage* image) {
  return static_cast<std::uint64_t>(vips_image_get_width(image)) * static_cast<std::uint64_t>(vips_image_get_height(image)) *
         static_cast<std::uint64_t>(vips_image_get_bands(image)) *
         static_cast<std::uint64_t>(vips_format_sizeof(vips_image_get_format(image)));
}

std::optional<std::string> encode_deterministic_png(VipsImage* image) {
  VipsImagePtr source;
  VipsImage* in = image;
  VipsBandFormat format = vips_image_get_format(image);
  if (format != VIPS_FORMAT_UCHAR && format != VIPS_FORMAT_USHORT) {
    VipsImage* cast = nullptr;
    if (vips_cast(image, &cast, VIPS_FORMAT_UCHAR, nullptr) != 0) return std::nullopt;
    source.reset(cast);
    in = cast;
  }
  // Written straight into the string: no second copy of a large image's PNG.
  std::string out;
  VipsTargetCustom* target = vips_target_custom_new();
  g_signal_connect(target, "write", G_CALLBACK(append_to_string), &out);
  int bitdepth = vips_image_get_format(in) == VIPS_FORMAT_USHORT ? 16 : 8;
  const int failed = vips_pngsave_target(in, VIPS_TARGET(target), "compression", 6, "interlace", FALSE, "filter",
                                         VIPS_FOREIGN_PNG_FILTER_ALL, "strip", TRUE, "bitdepth", bitdepth, nullptr);
  g_object_unref(target);
  if (failed != 0) return std::nullopt;
  return out;
}

Result<std::string> png_bytes_from_image_path(const fs::path& path) {
  ensure_image_library();
  const AppError unreadable = app_error("InvalidFormat", "Load image for clipboard failed");
  UniqueFd fd;
  struct stat st;
  if (open_regular_file(path, FinalLink::Follow, fd, &st) || st.st_size <= 0) return unreadable;
  // No image within the decode limit needs a larger file: one is refused before a byte of it is
  // read, so the file never costs more memory than the pixels may.
  if (static_cast<std::uint64_t>(st.st_size) > kImageDecodeLimitBytes) return unreadable;
  std::string bytes;
  if (read_regular_file(path, bytes) != 0 || bytes.empty()) return unreadable;
  VipsImagePtr loaded = open_image_from_bytes(bytes);
  if (!loaded) {
    vips_error_clear();
    return unreadable;
  }
  if (!within_decode_limit(loaded.get())) return unreadable;
  return png_from_loaded(std::move(loaded), &bytes, "Render clipboard image data failed");
}

Result<std::string> png_bytes_from_native_image_data(std::string_view data) {
  ensure_image_library();
  VipsImagePtr loaded = data.empty() ? nullptr : open_image_from_bytes(data);
  if (!loaded) {
    vips_error_clear();
    return app_error("InvalidFormat", "Decode image representation failed");
  }
  return png_from_loaded(std::move(loaded), nullptr, "Decode image representation failed");
}

}  // namespace velmor
