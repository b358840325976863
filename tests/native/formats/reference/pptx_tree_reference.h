#pragma once
// The slide rules of the earlier whole-tree PowerPoint reader (tests only).
#include <cstdint>
#include <string>
#include <variant>

#include "formats/pptx_content.h"

namespace velmor::tree_reference {

// One slide part's content, or the message of its failure.
std::variant<SlideContent, std::string> read_slide_part(std::string bytes, std::uint32_t max_depth = 256);

}  // namespace velmor::tree_reference
