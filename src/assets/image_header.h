#pragma once
// Reads an image's format, pixel size and EXIF orientation from its first bytes, without
// decoding any pixel. Every read is bounds-checked: the input may be truncated or hostile.
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmor {

enum class ImageFormat { Png, Jpeg, Gif, Webp, Heif };

struct ImageHeader {
  ImageFormat format;
  std::uint32_t width = 0;  // as stored, before any orientation
  std::uint32_t height = 0;
  // The EXIF orientation, 1 (as stored) to 8; 1 when the image carries none.
  std::uint8_t orientation = 1;
};

// The format recognised from the content alone (the extension plays no part).
std::optional<ImageFormat> sniff_image_format(std::string_view bytes);

// None when the format is not recognised or its header is unreadable or names a zero size.
// For HEIF the size is the largest image-extent property of the file: a bound for the decode
// limit, not necessarily the primary image's size.
std::optional<ImageHeader> read_image_header(std::string_view bytes);

// Orientation 5 to 8 turn the image by a quarter: its upright width is the stored height.
inline bool orientation_swaps_axes(std::uint8_t orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace velmor
