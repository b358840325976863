#pragma once
// The page files this program has already read as page files, known by a digest of their bytes,
// so that a search need not check a file again that cannot match and read before. Only the
// verdict "reads" is kept, and only for the very same bytes (a 128-bit digest and the length):
// a file that changed in any byte is checked again, and a damaged one is never remembered, so it
// is reported on every search as before.
#include <cstdint>
#include <string_view>

namespace velmor {

struct PageBytesDigest {
  std::uint64_t low = 0, high = 0, size = 0;
};

PageBytesDigest page_bytes_digest(std::string_view bytes);
bool known_readable_page(const PageBytesDigest& digest);
void remember_readable_page(const PageBytesDigest& digest);

}  // namespace velmor
