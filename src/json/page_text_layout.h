#pragma once
// Where a page file's record fields and body texts lie in its bytes, read from the structural
// index of a parse (the places of its brackets, commas, colons and values). A later search of
// the same bytes finds the texts there instead of parsing the file again.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velmor {

struct ByteRange {
  std::uint32_t start = 0, size = 0;
  std::string_view in(std::string_view bytes) const { return bytes.substr(start, size); }
};

struct PageTextLayout {
  bool placed = true;  // false: the bytes have no layout (a text with an escape), so they are parsed
  ByteRange id, title, created_at, updated_at;
  std::optional<ByteRange> folder_id;  // none when the record holds null or no folder
  std::vector<ByteRange> texts;        // the body texts the search walk gathers, in its order
};

// The layout of `bytes`, a JSON text whose structural index (in order, `count` places) a parse
// has just made, as the page-file reader and the search walk read its record: the last of a
// repeated key, the title node skipped, texts before their node's children. Nothing when a
// string it needs holds an escape (its bytes are then not its text) or the shape is not a page
// record. The caller checks the answer against the parse's own values before keeping it.
std::optional<PageTextLayout> page_text_layout(std::string_view bytes, const std::uint32_t* structurals,
                                               std::uint32_t count);

// The page's record fields as they lie in `bytes`, for the same bytes `layout` was read from.
struct FastPageFields;
FastPageFields page_fields_at(std::string_view bytes, const PageTextLayout& layout);

}  // namespace velmor
