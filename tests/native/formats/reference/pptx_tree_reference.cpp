// The PowerPoint reader's slide rules as they were over a whole pugixml tree, kept only as the
// reference the streaming reader is compared with (tests/native/formats/pptx_stream_test.cpp).
#include "formats/reference/pptx_tree_reference.h"

#include <algorithm>
#include <fmt/format.h>
#include <pugixml.hpp>

#include "formats/pptx_archive.h"
#include "formats/pptx_reader.h"
#include "json/utf8.h"

namespace velmor::tree_reference {

namespace {


// Parses the part's bytes; throws PptxFailure "Failed to parse {label}: …".
void parse_pptx_part(pugi::xml_document& document, std::string bytes, std::string_view label,
                     std::uint32_t max_depth);

// The element's name without its prefix.
std::string_view local_name(const pugi::xml_node& node);
bool is_element(const pugi::xml_node& node, std::string_view local);

// An attribute given without a prefix.
std::optional<std::string_view> plain_attribute(const pugi::xml_node& node, std::string_view name);
// An attribute in the given namespace, whatever prefix the file binds to it.
std::optional<std::string_view> namespaced_attribute(const pugi::xml_node& node, std::string_view ns,
                                                     std::string_view name);

// Every node inside `root` at any depth, in document order. `visit` returns false to stop.
template <class Visit>
void for_each_descendant(const pugi::xml_node& root, Visit&& visit) {
  // The walk uses links between nodes rather than recursion, so deep nesting costs no call stack.
  // It goes to the first child, else to the next sibling, else up. For a root holding a(b) and c
  // it visits a, b, c. The root itself is not visited, and an empty root ends the loop at once.
  pugi::xml_node node = root.first_child();
  while (node) {
    if (!visit(node)) return;
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    // Climbing stops at the first ancestor that still has a sibling. The root test must come
    // before that ancestor's siblings are looked at, or the walk would leave the subtree and go on
    // with whatever follows the root.
    while (node && !node.next_sibling()) {
      node = node.parent();
      if (node == root) return;
    }
    if (node) node = node.next_sibling();
  }
}
pugi::xml_node first_descendant(const pugi::xml_node& node, std::string_view local);

// The character data directly inside an element (entities resolved).
std::string character_data(const pugi::xml_node& node);



namespace inner {

// Gives the deepest element nesting below the root, with an element directly under it counted as
// 1: `<a><b/></a>` read from the document gives 2. Text nodes move the cursor but do not raise the
// result.
std::uint32_t element_depth(const pugi::xml_node& root) {
  std::uint32_t depth = 0, deepest = 0;
  pugi::xml_node node = root.first_child();
  while (node) {
    if (node.type() == pugi::node_element) deepest = std::max(deepest, depth + 1);
    if (node.first_child()) {
      node = node.first_child();
      ++depth;
      continue;
    }
    while (node && !node.next_sibling()) {
      node = node.parent();
      if (node == root) return deepest;
      // Matches the increment made on the way down. Returning at the root first keeps the unsigned
      // counter from dropping below zero, since a top-level node already stands at depth 0.
      --depth;
    }
    if (node) node = node.next_sibling();
  }
  return deepest;
}

}  // namespace inner
using namespace inner;

void parse_pptx_part(pugi::xml_document& document, std::string bytes, std::string_view label,
                     std::uint32_t max_depth) {
  // Repair happens before parsing, and the encoding is then fixed as UTF-8 so that pugixml does
  // not guess another one from the first bytes. `load_buffer` copies its input, so the tree may
  // outlive this local string.
  std::string text = is_valid_utf8(bytes) ? std::move(bytes) : utf8_with_replacement(bytes);
  // Whitespace-only character data is kept: a run holding a single space is part of the text.
  // The declaration is parsed into the tree only so that it can be refused.
  const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_doctype;
  const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!result)
    throw PptxFailure(fmt::format("Failed to parse {}: {} at byte {}", label, result.description(), result.offset));
  for (const pugi::xml_node& child : document.children())
    if (child.type() == pugi::node_doctype)
      throw PptxFailure(fmt::format("Failed to parse {}: document type declarations are not allowed", label));
  // A depth equal to the limit is accepted: with a limit of 3, three nested elements pass and four
  // are refused. The check runs on the finished tree.
  if (element_depth(document) > max_depth)
    throw PptxFailure(fmt::format("Failed to parse {}: elements are nested deeper than {} levels", label, max_depth));
}

std::string_view local_name(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The type is tested as well as the name, so a node of another kind that carries a name cannot
// pass for an element.
bool is_element(const pugi::xml_node& node, std::string_view local) {
  return node.type() == pugi::node_element && local_name(node) == local;
}

// The whole written name is compared, so `a:lvl` does not answer for `lvl`. An attribute with an
// empty value gives an empty view, while a missing one gives nothing. The view points into the
// document and must not outlive it.
std::optional<std::string_view> plain_attribute(const pugi::xml_node& node, std::string_view name) {
  for (const pugi::xml_attribute& attribute : node.attributes())
    if (name == attribute.name()) return std::string_view(attribute.value());
  return std::nullopt;
}

namespace {

// The namespace bound to `prefix` where `node` stands.
std::optional<std::string_view> namespace_of_prefix(pugi::xml_node node, std::string_view prefix) {
  const std::string declaration = "xmlns:" + std::string(prefix);
  for (; node; node = node.parent()) {
    if (node.type() != pugi::node_element) continue;
    if (auto value = plain_attribute(node, declaration)) return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> namespaced_attribute(const pugi::xml_node& node, std::string_view ns,
                                                     std::string_view name) {
  for (const pugi::xml_attribute& attribute : node.attributes()) {
    std::string_view qualified = attribute.name();
    const std::size_t colon = qualified.find(':');
    if (colon == std::string_view::npos || qualified.substr(colon + 1) != name) continue;
    const std::string_view prefix = qualified.substr(0, colon);
    if (prefix == "xmlns") continue;
    if (namespace_of_prefix(node, prefix) == ns) return std::string_view(attribute.value());
  }
  return std::nullopt;
}

pugi::xml_node first_descendant(const pugi::xml_node& node, std::string_view local) {
  pugi::xml_node found;
  for_each_descendant(node, [&](const pugi::xml_node& n) {
    if (!is_element(n, local)) return true;
    found = n;
    return false;
  });
  return found;
}

// Text inside child elements is left out here and picked up when the caller's walk reaches them.
// For `<t>x<t>y</t>z</t>` the outer call gives "xz" and the inner one "y", so a run reads "xzy".
std::string character_data(const pugi::xml_node& node) {
  std::string text;
  for (const pugi::xml_node& child : node.children())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  return text;
}


std::string trimmed(std::string_view text) { return std::string(trim_unicode_whitespace(text)); }

// Only direct children are looked at, in order, and `level` carries over from one `pPr` to the
// next. An `lvl` that does not parse leaves the earlier level: `lvl='3'` followed by a `pPr` with
// only a `buChar` stays at 3.
SlideParagraph read_paragraph(const pugi::xml_node& paragraph) {
  std::optional<std::uint32_t> level;
  std::string text;
  for (const pugi::xml_node& child : paragraph.children()) {
    if (is_element(child, "pPr")) {
      if (auto lvl = plain_attribute(child, "lvl"))
        if (auto value = parse_unsigned_32(*lvl)) level = *value;
      bool bullet = false, no_bullet = false;
      for_each_descendant(child, [&](const pugi::xml_node& n) {
        if (is_element(n, "buAutoNum") || is_element(n, "buChar") || is_element(n, "buFont")) bullet = true;
        if (is_element(n, "buNone")) no_bullet = true;
        return true;
      });
      // The order of these two steps matters. A bullet supplies level 0 only where no number was
      // given, and `buNone` comes last so that it overrides both: `lvl='2'` with `buNone` ends
      // with no level.
      if (bullet && !level) level = 0;
      if (no_bullet) level.reset();
    } else if (is_element(child, "r") || is_element(child, "fld")) {
      // Each `t` at any depth in the run is added untrimmed, and the ends are trimmed once for the
      // whole paragraph, so "a " and "b" give "a b". A nested run is not added twice, because the
      // outer loop does not descend.
      for_each_descendant(child, [&](const pugi::xml_node& n) {
        if (is_element(n, "t")) text += character_data(n);
        return true;
      });
    }
  }
  return SlideParagraph{trimmed(text), level};
}

// The placeholder and the body are the first ones at any depth, so a shape wrapping another shape
// reads the inner body as its own. `read_slide` then reaches the inner shape and reads that body
// again.
void read_shape(const pugi::xml_node& shape, SlideContent& slide) {
  std::optional<std::string_view> placeholder_type;
  if (pugi::xml_node ph = first_descendant(shape, "ph")) placeholder_type = plain_attribute(ph, "type");
  pugi::xml_node body = first_descendant(shape, "txBody");
  if (!body) return;

  std::vector<SlideParagraph> paragraphs;
  for (const pugi::xml_node& child : body.children()) {
    if (!is_element(child, "p")) continue;
    SlideParagraph paragraph = read_paragraph(child);
    if (!paragraph.text.empty()) paragraphs.push_back(std::move(paragraph));
  }

  // Title paragraphs lose their levels and are joined by spaces: "Q1" and "Report" give "Q1
  // Report". A later non-empty title replaces an earlier one, an empty one leaves it, and either
  // way nothing is added to the blocks.
  if (placeholder_type == "title" || placeholder_type == "ctrTitle") {
    std::string joined;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) joined += (i ? " " : "") + paragraphs[i].text;
    std::string title = trimmed(joined);
    if (!title.empty()) slide.title = std::move(title);
    return;
  }
  for (SlideParagraph& paragraph : paragraphs) slide.blocks.emplace_back(std::move(paragraph));
}

// Paragraphs nested in paragraphs count twice, once in the outer line and once as their own.
// `<p><t>1<p><t>2</t></p>3</t></p>` gives the lines "132" and "2".
std::string cell_text(const pugi::xml_node& cell) {
  std::vector<std::string> lines;
  for_each_descendant(cell, [&](const pugi::xml_node& p) {
    if (!is_element(p, "p")) return true;
    std::string line;
    for_each_descendant(p, [&](const pugi::xml_node& t) {
      // Each `t` is trimmed by itself, unlike in `read_paragraph`: "a " and "b" give "ab" here.
      if (is_element(t, "t")) line += trimmed(character_data(t));
      return true;
    });
    if (!line.empty()) lines.push_back(std::move(line));
    return true;
  });
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  return text;
}

void read_table(const pugi::xml_node& table, SlideContent& slide) {
  std::vector<std::vector<std::string>> rows;
  for (const pugi::xml_node& tr : table.children()) {
    if (!is_element(tr, "tr")) continue;
    std::vector<std::string>& row = rows.emplace_back();
    for (const pugi::xml_node& tc : tr.children())
      if (is_element(tc, "tc")) row.push_back(cell_text(tc));
  }
  // The width is taken before blank rows are dropped, so a blank row can still widen the others.
  // One row of 100 empty cells and 20 rows of one filled cell leave 20 rows of 100. A row without
  // cells is dropped too once the width is 0.
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.size());
  for (auto& row : rows) row.resize(width);
  std::erase_if(rows, [](const std::vector<std::string>& row) {
    return std::all_of(row.begin(), row.end(), [](const std::string& cell) { return cell.empty(); });
  });
  if (!rows.empty()) slide.blocks.emplace_back(SlideTable{std::move(rows)});
}

SlideContent read_slide(const pugi::xml_document& part) {
  SlideContent slide;
  // The walk goes on into shapes and tables it has just read, so nested ones also give blocks of
  // their own, after those of the element around them.
  for_each_descendant(part, [&](const pugi::xml_node& node) {
    if (is_element(node, "sp")) read_shape(node, slide);
    else if (is_element(node, "tbl")) read_table(node, slide);
    return true;
  });
  return slide;
}


}  // namespace

std::variant<SlideContent, std::string> read_slide_part(std::string bytes, std::uint32_t max_depth) {
  try {
    pugi::xml_document part;
    parse_pptx_part(part, std::move(bytes), "slide.xml", max_depth);
    return read_slide(part);
  } catch (const PptxFailure& failure) {
    return std::string(failure.what());
  }
}

}  // namespace velmor::tree_reference
