#pragma once
// Page summaries: the five listing fields of a page file, read without building its content.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "json/json_bytes.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

struct PageSummary {
  std::string id;
  std::string title;
  std::optional<std::string> folder_id;
  std::string created_at;
  std::string updated_at;
};

// Throws JsonReadError.
PageSummary read_page_summary(JsonBytes bytes);

// Every entry of `dir` whose extension is exactly "json" (any stem) that reads as a summary,
// with the id stored inside the file, sorted stably by `updatedAt` descending.
Result<std::vector<PageSummary>> list_page_summaries(const fs::path& dir);

// "[vault] Skipping invalid <kind> JSON at <path>: <error>"
void log_invalid_json_skip(std::string_view kind, const fs::path& path, std::string_view error);

OrderedJson page_summary_to_json(const PageSummary& summary);

}  // namespace velmor
