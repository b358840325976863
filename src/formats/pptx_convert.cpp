/*
 * Turns the slides' content into a Tiptap document tree of JSON nodes. Small builders each make
 * one kind of node and pass it on by move, and the main function appends the results to one flat
 * list: the page title, then each slide's heading and blocks. Slides leave no node of their own;
 * only headings and empty paragraphs mark where one ends.
 */
#include "formats/pptx_convert.h"

namespace velmor {

namespace {

// Nodes are built by moving their parts in: brace-initialised JSON copies every nested value,
// which costs more than the whole read of a large deck.
Json node_of(const char* type) {
  Json node(Json::value_t::object);
  node.emplace("type", type);
  return node;
}

// `emplace` keeps an existing key, so `node` must not have "content" yet or the child would be
// lost.
Json with_content(Json node, Json child) {
  Json content(Json::value_t::array);
  content.push_back(std::move(child));
  node.emplace("content", std::move(content));
  return node;
}

// Tiptap refuses empty text nodes, so `text` must not be empty; titles and slide paragraphs
// already hold to that.
Json text_node(std::string_view text) {
  Json node = node_of("text");
  node.emplace("text", std::string(text));
  return node;
}

Json paragraph_with(std::string_view text) { return with_content(node_of("paragraph"), text_node(text)); }

// Rows {"A", "B"} and {"1", ""} become two header cells, then a cell with "1" and one with a bare
// paragraph, as a cell needs a block even when it has no text.
Json table_node(const SlideTable& table) {
  Json rows(Json::value_t::array);
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    Json cells(Json::value_t::array);
    for (const std::string& text : table.rows[r]) {
      Json paragraph = text.empty() ? node_of("paragraph") : paragraph_with(text);
      cells.push_back(with_content(node_of(r == 0 ? "tableHeader" : "tableCell"), std::move(paragraph)));
    }
    Json row = node_of("tableRow");
    row.emplace("content", std::move(cells));
    rows.push_back(std::move(row));
  }
  Json node = node_of("table");
  node.emplace("content", std::move(rows));
  return node;
}

bool is_list_paragraph(const SlideBlock& block) {
  const auto* paragraph = std::get_if<SlideParagraph>(&block);
  return paragraph && paragraph->level.has_value();
}

}  // namespace

Json pptx_to_tiptap_doc(std::string_view page_title, const PptxContent& presentation) {
  Json nodes(Json::value_t::array);
  nodes.push_back(with_content(node_of("title"), text_node(page_title)));

  for (const SlideContent& slide : presentation.slides) {
    if (slide.title) {
      Json heading = with_content(node_of("heading"), text_node(*slide.title));
      Json attrs(Json::value_t::object);
      attrs.emplace("level", 2);
      heading.emplace("attrs", std::move(attrs));
      nodes.push_back(std::move(heading));
    }
    const auto& blocks = slide.blocks;
    // No step in the loop header: each branch moves `i` past what it used. A paragraph, two list
    // paragraphs and a table give three nodes, the middle one a list of two items.
    for (std::size_t i = 0; i < blocks.size();) {
      if (const auto* table = std::get_if<SlideTable>(&blocks[i])) {
        nodes.push_back(table_node(*table));
        ++i;
      } else if (!is_list_paragraph(blocks[i])) {
        nodes.push_back(paragraph_with(std::get<SlideParagraph>(blocks[i]).text));
        ++i;
      } else {
        // List levels play no part: consecutive list paragraphs become siblings of one list.
        Json items(Json::value_t::array);
        // Stops at the first block that is not a list paragraph and leaves it for the next turn of
        // the outer loop.
        for (; i < blocks.size() && is_list_paragraph(blocks[i]); ++i)
          items.push_back(with_content(node_of("listItem"), paragraph_with(std::get<SlideParagraph>(blocks[i]).text)));
        Json list = node_of("bulletList");
        list.emplace("content", std::move(items));
        nodes.push_back(std::move(list));
      }
    }
    nodes.push_back(node_of("paragraph"));
  }

  // Drops the separator after the last slide, so two slides have one between them and none at the
  // end. A paragraph with text has "content" and would stay.
  if (nodes.size() > 1 && nodes.back()["type"] == "paragraph" && !nodes.back().contains("content")) nodes.erase(nodes.end() - 1);
  Json doc = node_of("doc");
  doc.emplace("content", std::move(nodes));
  return doc;
}

}  // namespace velmor
