// libFuzzer target for the image header reader: any bytes must give a header or none, never a
// read past the end or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "assets/image_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto header = velmor::read_image_header(bytes);
  if (header && (header->width == 0 || header->height == 0 || header->orientation < 1 || header->orientation > 8))
    __builtin_trap();
  (void)velmor::sniff_image_format(bytes);
  return 0;
}
