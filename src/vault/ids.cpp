/*
 * Decides which texts count as ids, makes new ones, and recovers an id from a file name. The
 * checks look at form alone and normalise nothing, so an id keeps its exact spelling and still
 * leads to the same file.
 */
#include "vault/ids.h"

#include <uuid/uuid.h>

#include "json/utf8.h"
#include "vault/path_rules.h"

namespace velmor {

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool all_hex(std::string_view s) {
  for (char c : s)
    if (!is_hex(c)) return false;
  return true;
}

bool is_hyphenated(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Hyphens at 8, 13, 18 and 23 leave groups of 8, 4, 4, 4 and 12 digits.
    bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place ? s[i] != '-' : !is_hex(s[i])) return false;
  }
  return true;
}

}  // namespace

bool is_accepted_uuid_text(std::string_view text) {
  // The four forms differ in length, so the size alone picks the one check to run: 38 is 36 plus
  // two braces, and 45 is 36 plus the nine characters of "urn:uuid:".
  switch (text.size()) {
    case 32: return all_hex(text);
    case 36: return is_hyphenated(text);
    case 38: return text.front() == '{' && text.back() == '}' && is_hyphenated(text.substr(1, 36));
    case 45: return text.starts_with("urn:uuid:") && is_hyphenated(text.substr(9));
    default: return false;
  }
}

std::string new_uuid_v4() {
  uuid_t raw;
  uuid_generate_random(raw);
  // 36 characters and the NUL that libuuid appends.
  char text[37];
  uuid_unparse_lower(raw, text);
  return std::string(text, 36);
}

std::optional<std::string> uuid_json_file_id_from_path(const fs::path& path) {
  auto name = final_name(path.native());
  if (!name) return std::nullopt;
  auto ext = name_extension(*name);
  if (!ext || *ext != "json") return std::nullopt;
  std::string_view stem = name_stem(*name);
  if (!is_valid_utf8(stem) || !is_accepted_uuid_text(stem)) return std::nullopt;
  return std::string(stem);
}

}  // namespace velmor
