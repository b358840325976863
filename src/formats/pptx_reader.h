#pragma once
// Reads a PowerPoint package (.pptx): the slides in presentation order with their titles,
// paragraphs (with list levels) and tables. A pure function of one file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "formats/pptx_archive.h"
#include "formats/pptx_content.h"

namespace velmor {

// The content, or the message of the first failure.
std::variant<PptxContent, std::string> parse_pptx(const std::filesystem::path& path, const PptxLimits& limits = {});
// The same over a package held in memory.
std::variant<PptxContent, std::string> parse_pptx_bytes(std::string_view bytes, const PptxLimits& limits = {});

// One slide part's content from its bytes, or the message of its failure (tests).
std::variant<SlideContent, std::string> read_slide_part_bytes(std::string_view bytes, const PptxLimits& limits = {});

// The slide entries ordered by their number, for packages without a usable presentation part.
std::vector<std::string> slide_paths_fallback(PptxArchive& archive);

// "ppt/slides/slide12.xml" → 12; 0 when no number can be read.
std::uint32_t extract_slide_num(std::string_view entry_name);

// One or more ASCII digits, optionally after one "+", within 32 bits.
std::optional<std::uint32_t> parse_unsigned_32(std::string_view text);

}  // namespace velmor
