#pragma once
// The folder file (also the format of a trashed folder's tombstone) and its listing record.
#include <cstdint>
#include <string>
#include <string_view>

#include "json/json.h"
#include "shell/result.h"

namespace velmor {

struct FolderFile {
  std::uint32_t schema_version = 1;
  std::string id;
  std::string name;
  std::string created_at;
  std::string updated_at;
};

struct FolderSummary {
  std::string id;
  std::string name;
  std::string created_at;
  std::string updated_at;
};

// All five keys required, none twice; unlisted keys skipped. Throws JsonReadError.
FolderFile read_folder_file(std::string_view bytes);
// Reads the bytes, or answers "SerdeError" with the action text.
Result<FolderFile> parse_folder_file(std::string_view bytes, std::string_view action);

// Pretty text, keys in declared order, no final newline. Throws JsonWriteError.
std::string folder_file_pretty_text(const FolderFile& folder);
// "SerdeError" with the action text on a writer failure.
Result<std::string> serialize_folder_file(const FolderFile& folder, std::string_view action);

FolderSummary folder_summary_of(const FolderFile& folder);
OrderedJson folder_summary_to_json(const FolderSummary& summary);

}  // namespace velmor
