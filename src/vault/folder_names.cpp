/*
 * Builds the comparison key of a folder name and picks a free name by testing numbered candidates
 * against a set of such keys.
 */
#include "vault/folder_names.h"

#include <cstdint>

#include "vault/unicode_text.h"

namespace velmor {

std::string folder_name_key(std::string_view name) { return unicode_lowercase(collapse_whitespace(name)); }

std::string unique_folder_name(std::string_view name, const FolderNameKeys& keys) {
  std::string base = collapse_whitespace(name);
  if (base.empty() || !keys.contains(unicode_lowercase(base))) return base;
  // With "notes" and "notes (1)" taken, "Notes" comes back as "Notes (2)".
  for (std::uint32_t n = 1;; ++n) {
    std::string candidate = base + " (" + std::to_string(n) + ")";
    if (!keys.contains(unicode_lowercase(candidate))) return candidate;
  }
}

}  // namespace velmor
