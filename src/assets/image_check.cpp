#include "assets/image_check.h"

#include <algorithm>
#include <cctype>
#include <string>

#include <fmt/format.h>
#include <vips/vips.h>

#include "assets/image_codec.h"

namespace velmor {

namespace {

// The library's loader for each stored format: content the sniffer took for one format is never
// handed to a loader of another.
bool loader_matches(ImageFormat format, std::string_view loader) {
  std::string name(loader);  // e.g. "VipsForeignLoadNsgifBuffer"
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto is = [&](std::string_view part) { return name.find(part) != std::string::npos; };
  switch (format) {
    case ImageFormat::Png: return is("png");
    case ImageFormat::Jpeg: return is("jpeg");
    case ImageFormat::Gif: return is("gif");
    case ImageFormat::Webp: return is("webp");
    case ImageFormat::Heif: return false;
  }
  return false;
}

VipsImagePtr open_sequential(std::string_view bytes, bool shrunk_jpeg) {
  // A JPEG at one eighth: the entropy-coded data is read whole and every block decoded, only the
  // full-size inverse transform is spared.
  if (shrunk_jpeg)
    return VipsImagePtr(vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "access", VIPS_ACCESS_SEQUENTIAL,
                                                  "fail_on", VIPS_FAIL_ON_ERROR, "shrink", 8, nullptr));
  return VipsImagePtr(vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                                VIPS_FAIL_ON_ERROR, nullptr));
}

// Every row, top to bottom, in strips on this thread; nothing is kept.
bool pull_every_row(VipsImage* image) {
  VipsRegion* region = vips_region_new(image);
  if (!region) return false;
  const int width = vips_image_get_width(image);
  const int height = vips_image_get_height(image);
  int tile_width = 0, tile_height = 0, strip = 0;
  vips_get_tile_size(image, &tile_width, &tile_height, &strip);
  strip = std::max(strip, 16);
  bool whole = true;
  for (int y = 0; y < height && whole; y += strip) {
    VipsRect rows{0, y, width, std::min(strip, height - y)};
    whole = vips_region_prepare(region, &rows) == 0;
  }
  g_object_unref(region);
  return whole;
}

}  // namespace

ImageCheck check_whole_image(std::string_view bytes) {
  auto header = read_image_header(bytes);
  if (!header || header->format == ImageFormat::Heif) return {std::nullopt, "not a PNG, JPEG, GIF or WebP image"};
  ensure_image_library();
  const char* loader = vips_foreign_find_load_buffer(bytes.data(), bytes.size());
  if (!loader || !loader_matches(header->format, loader)) {
    vips_error_clear();
    return {std::nullopt, "no decoder for the image's content"};
  }
  // Small pictures cost little whole, and the library's shrunk size must not come out empty.
  const bool shrunk_jpeg = header->format == ImageFormat::Jpeg && std::min(header->width, header->height) >= 64;
  VipsImagePtr image = open_sequential(bytes, shrunk_jpeg);
  if (!image) return {std::nullopt, take_image_library_error("decoder failed")};
  // The limit is the full-size picture's, whatever size it is decoded at here.
  const std::uint64_t decoded = static_cast<std::uint64_t>(header->width) * header->height *
                                static_cast<std::uint64_t>(vips_image_get_bands(image.get())) *
                                static_cast<std::uint64_t>(vips_format_sizeof(vips_image_get_format(image.get())));
  if (decoded > kImageDecodeLimitBytes)
    return {std::nullopt, fmt::format("an image of {} x {} pixels exceeds the decoding limit of {} MiB", header->width,
                                      header->height, kImageDecodeLimitBytes >> 20)};
  if (!pull_every_row(image.get())) return {std::nullopt, take_image_library_error("decoder failed")};
  vips_error_clear();
  return {header, ""};
}

}  // namespace velmor
