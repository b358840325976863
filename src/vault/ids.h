#pragma once
// Page and folder ids: UUID texts in any of their four forms, used verbatim as file names.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmor {

namespace fs = std::filesystem;

// True for 32 hex digits; the hyphenated 8-4-4-4-12 form; that form in braces; or "urn:uuid:"
// followed by it. Hex digits in either case; any version and variant, the nil UUID included.
bool is_accepted_uuid_text(std::string_view text);

// A fresh random (version 4) UUID in lower-case hyphenated form.
std::string new_uuid_v4();

// The id of a vault file named "<id>.json" (extension exactly "json", stem an accepted id,
// both valid UTF-8); the stem verbatim. Looks at the name only.
std::optional<std::string> uuid_json_file_id_from_path(const fs::path& path);

}  // namespace velmor
