#pragma once
// Folder names are unique by their key: the Unicode lower-case form of the collapsed name.
#include <string>
#include <string_view>
#include <unordered_set>

namespace velmor {

using FolderNameKeys = std::unordered_set<std::string>;

std::string folder_name_key(std::string_view name);

// The collapsed name, or, when its key is taken, the first "<name> (n)" whose key is free.
// The numbered suffix always goes after the whole name: "Notes (1)" becomes "Notes (1) (1)".
std::string unique_folder_name(std::string_view name, const FolderNameKeys& keys);

}  // namespace velmor
