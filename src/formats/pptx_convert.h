#pragma once
// A presentation as a page document: slide titles as second-level headings, paragraphs, runs of
// list paragraphs as one flat bullet list, tables with a header row, an empty paragraph between
// slides.
#include <string_view>

#include "formats/pptx_content.h"
#include "json/json.h"

namespace velmor {

Json pptx_to_tiptap_doc(std::string_view page_title, const PptxContent& presentation);

}  // namespace velmor
