#pragma once
// Whether bytes hold a picture the store keeps (PNG, JPEG, GIF or WebP, by content) that decodes
// whole. A readable header is not enough: a clipboard transfer cut off half-way, or a file that
// is only a header, would be stored and then fail in every view. Every import asks here before
// anything is written, and the image health scan asks of the blobs already stored.
//
// The decode is the cheapest that still reads every byte of the picture: pixels are pulled in
// strips on the caller's thread (so an error is never lost in the library's worker threads) and
// dropped, and a JPEG is decoded at one eighth of its size (every block still decoded). Runs on
// the thread that asks; callers are the import pools and the scan's threads, never the main one.
#include <optional>
#include <string>
#include <string_view>

#include "assets/image_header.h"

namespace velmor {

struct ImageCheck {
  // The header as read (the sizes the record takes), when the picture decodes whole.
  std::optional<ImageHeader> header;
  // Why it does not, for the log: the library's text, or what was wrong before it was asked.
  std::string failure;
};

// The whole decode stays within the decode limit: a picture whose pixels would need more is
// refused, as the preview would refuse it.
ImageCheck check_whole_image(std::string_view bytes);

}  // namespace velmor
