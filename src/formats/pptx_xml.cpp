#include "formats/pptx_xml.h"

#include <fmt/format.h>

#include "formats/pptx_archive.h"
#include "json/utf8.h"

namespace velmor {

namespace {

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
      --depth;
    }
    if (node) node = node.next_sibling();
  }
  return deepest;
}

}  // namespace

void parse_pptx_part(pugi::xml_document& document, std::string bytes, std::string_view label,
                     std::uint32_t max_depth) {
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
  if (element_depth(document) > max_depth)
    throw PptxFailure(fmt::format("Failed to parse {}: elements are nested deeper than {} levels", label, max_depth));
}

std::string_view local_name(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool is_element(const pugi::xml_node& node, std::string_view local) {
  return node.type() == pugi::node_element && local_name(node) == local;
}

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

std::string character_data(const pugi::xml_node& node) {
  std::string text;
  for (const pugi::xml_node& child : node.children())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  return text;
}

}  // namespace velmor
