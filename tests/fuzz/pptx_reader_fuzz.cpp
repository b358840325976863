// Random bytes as a PowerPoint package: the reader must answer content or a message, within
// its bounds, and never crash, leak or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/pptx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmor::PptxLimits limits;
  // Small enough that one input stays fast; the shape of the checks is the same.
  limits.max_entry_bytes = 4u << 20;
  limits.max_total_bytes = 16u << 20;
  limits.max_slides = 200;
  (void)velmor::parse_pptx_bytes(std::string_view(reinterpret_cast<const char*>(data), size), limits);
  return 0;
}
