#pragma once
// What the PowerPoint reader takes from a presentation: per slide, its title and its text
// paragraphs and tables, in presentation order. Nothing of formatting, pictures or notes.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmor {

struct SlideParagraph {
  std::string text;                    // never empty, trimmed
  std::optional<std::uint32_t> level;  // present: a list item
};

struct SlideTable {
  // Every row has the same number of cells (at least one) and at least one non-empty cell;
  // a cell's paragraphs are joined by "\n".
  std::vector<std::vector<std::string>> rows;
};

using SlideBlock = std::variant<SlideParagraph, SlideTable>;

struct SlideContent {
  std::optional<std::string> title;  // never empty when present
  std::vector<SlideBlock> blocks;
};

struct PptxContent {
  std::vector<SlideContent> slides;
};

}  // namespace velmor
