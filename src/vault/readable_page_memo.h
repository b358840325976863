#pragma once
// What this program already knows of page files it has read, by a digest of their bytes (128
// bits and the length), so that a search need not check or parse again a file whose bytes have
// not changed. Only the very same bytes are known: a file that changed in any byte is read
// afresh, and a damaged one is never remembered, so it is reported on every search as before.
#include <cstdint>
#include <memory>
#include <string_view>

#include "json/page_text_layout.h"

namespace velmor {

struct PageBytesDigest {
  std::uint64_t low = 0, high = 0, size = 0;
};

PageBytesDigest page_bytes_digest(std::string_view bytes);

// The verdict "reads as a page file": a file that cannot match a search is not checked again,
// and a page that may match keeps its layout from its second reading on.
bool known_readable_page(const PageBytesDigest& digest);
void remember_readable_page(const PageBytesDigest& digest);

// Where the fields and body texts of a file that read lie in its bytes (which also reads). A
// frequent word matches nearly every page, and this spares each of them its parse. Held up to
// a budget of a few tens of megabytes; past it no more are taken, until a search pass begins to
// find most of them unused (pages that have changed since).
struct KnownPage {
  std::shared_ptr<const PageTextLayout> layout;
  bool readable = false;     // the bytes read as a page file before
  bool layout_room = false;  // a layout of these bytes would be taken
};
KnownPage known_page(const PageBytesDigest& digest);
void remember_page_layout(const PageBytesDigest& digest, PageTextLayout layout);
void begin_page_layout_pass();

}  // namespace velmor
