#pragma once
// The XML rules of the PowerPoint reader: parts are read as UTF-8 (ill-formed bytes replaced),
// a document type declaration is refused (so no entity is ever expanded), elements are matched
// by local name, and walks never recurse, so a deeply nested part cannot exhaust the stack.
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace velmor {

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
  pugi::xml_node node = root.first_child();
  while (node) {
    if (!visit(node)) return;
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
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

}  // namespace velmor
