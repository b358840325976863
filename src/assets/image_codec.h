#pragma once
// The image library (libvips) behind the store: decoding with a size limit checked on the
// header, conversion to PNG with a deterministic encoding, and the helpers the preview uses.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "shell/result.h"

typedef struct _VipsImage VipsImage;

namespace velmor {

namespace fs = std::filesystem;

// The most memory a decoded image may take (width × height × bands × sample size).
inline constexpr std::uint64_t kImageDecodeLimitBytes = 512ull * 1024 * 1024;

// Starts the library once per process; loaders marked untrusted by the library stay blocked.
void ensure_image_library();

// Owns one reference to a library image.
struct VipsImageUnref {
  void operator()(VipsImage* image) const;
};
using VipsImagePtr = std::unique_ptr<VipsImage, VipsImageUnref>;

// The library's pending error text (cleared), or the fallback when it has none.
std::string take_image_library_error(std::string_view fallback);

// The decoded size of an opened image in bytes.
std::uint64_t decoded_size_bytes(VipsImage* image);

// PNG bytes of an image file (HEIC and HEIF imports; any file copied to the clipboard).
// "InvalidFormat" with "Load image for clipboard failed", "Render clipboard image data failed"
// or "Encode clipboard image as PNG failed".
Result<std::string> png_bytes_from_image_path(const fs::path& path);

// PNG bytes of image data in any format the library reads (TIFF from the clipboard above all),
// converted to sRGB when it carries a profile. "InvalidFormat" with "Decode image
// representation failed" or "Encode clipboard image as PNG failed".
Result<std::string> png_bytes_from_native_image_data(std::string_view data);

// The same PNG bytes for the same pixels every time: fixed compression and row filters, no
// metadata, no timestamps. None on an encoder failure (its text in the library's error).
std::optional<std::string> encode_deterministic_png(VipsImage* image);

}  // namespace velmor
