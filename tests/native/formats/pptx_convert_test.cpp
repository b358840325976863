// Slides as a page document: headings, paragraphs, flat bullet lists, header-row tables and the
// empty paragraph between slides.
#include <gtest/gtest.h>

#include "formats/pptx_convert.h"

namespace velmor {
namespace {

// Checks pptx_to_tiptap_doc by comparing the whole document it returns with one assembled from
// small JSON builders. Some helpers make input blocks, with or without a list level, and the
// others make the expected nodes. A case lists only the nodes after the title, and the loop puts
// the title in front, so an extra, missing or reordered node fails the comparison.
SlideBlock text(std::string t) { return SlideParagraph{std::move(t), std::nullopt}; }
SlideBlock item(std::string t, std::uint32_t level) { return SlideParagraph{std::move(t), level}; }

// The text is spliced into JSON source, so it must already be valid inside a JSON string: a quote
// or a raw line feed would break the parse. heading() has the same limit.
Json p(const std::string& t) { return Json::parse(R"({"type":"paragraph","content":[{"type":"text","text":")" + t + R"("}]})"); }
Json li(const std::string& t) { return Json{{"type", "listItem"}, {"content", Json::array({p(t)})}}; }
Json list(std::initializer_list<std::string> items) {
  Json content = Json::array();
  for (const auto& t : items) content.push_back(li(t));
  return Json{{"type", "bulletList"}, {"content", content}};
}
const Json kTitle = Json::parse(R"({"type":"title","content":[{"type":"text","text":"deck"}]})");
// An empty paragraph has no "content" key at all, which is not equal to one with an empty array.
const Json kGap = Json::parse(R"({"type":"paragraph"})");
Json heading(const std::string& t) {
  return Json::parse(R"({"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":")" + t + R"("}]})");
}

TEST(PptxToDocument, ConvertsSlidesByTheirBlocks) {
  struct Case {
    const char* what;
    PptxContent slides;
    Json body;  // the nodes after the title
  };
  // The first row becomes header cells. The empty cell must still give a cell holding a paragraph
  // without content, not a text node with an empty string.
  SlideTable table{{{"Name", "Qty"}, {"Apples", ""}}};
  const Json table_json = Json::parse(R"({"type":"table","content":[
      {"type":"tableRow","content":[
        {"type":"tableHeader","content":[{"type":"paragraph","content":[{"type":"text","text":"Name"}]}]},
        {"type":"tableHeader","content":[{"type":"paragraph","content":[{"type":"text","text":"Qty"}]}]}]},
      {"type":"tableRow","content":[
        {"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"Apples"}]}]},
        {"type":"tableCell","content":[{"type":"paragraph"}]}]}]})");
  // Levels 0, 3 and 1 end up as siblings in a single bulletList. Any other block ends the run, so
  // items after a table start a new list.
  const std::vector<Case> cases = {
      {"no slides", {}, Json::array()},
      {"list runs between plain paragraphs, levels flattened",
       {{{"Plan", {text("A"), item("B", 0), item("C", 3), item("E", 1), text("D")}}}},
       Json::array({heading("Plan"), p("A"), list({"B", "C", "E"}), p("D")})},
      {"a table splits a list in two",
       {{{std::nullopt, {item("x", 0), SlideBlock(table), item("y", 0)}}}},
       Json::array({list({"x"}), table_json, list({"y"})})},
      {"slides separated by one empty paragraph, none after the last",
       {{{"One", {}}, {"Two", {text("body")}}}},
       Json::array({heading("One"), kGap, heading("Two"), p("body")})},
      {"line feeds stay inside one text node",
       {{{std::nullopt, {SlideBlock(SlideTable{{{"first\nsecond"}}})}}}},
       Json::array({Json::parse(R"({"type":"table","content":[{"type":"tableRow","content":[{"type":"tableHeader",
           "content":[{"type":"paragraph","content":[{"type":"text","text":"first\nsecond"}]}]}]}]})")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With no slides the body is empty and the document is the title alone.
    Json expected_content = Json::array({kTitle});
    for (const Json& node : c.body) expected_content.push_back(node);
    EXPECT_EQ(pptx_to_tiptap_doc("deck", c.slides), (Json{{"type", "doc"}, {"content", expected_content}}));
  }
}

}  // namespace
}  // namespace velmor
