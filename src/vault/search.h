#pragma once
// Full-text search over the page files of a vault: no index, every file read on every call, on
// the scan's threads. Each hit's record is written as compact text on the thread that matched its
// page; the calling thread only puts them in order and joins them.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

struct SearchPageResult {
  std::string id;
  std::string title;
  std::optional<std::string> folder_id;
  std::string created_at;
  std::string updated_at;
  std::uint64_t match_count = 0;
  std::string snippet;
};

// The pages of the vault whose title or body holds the query, ignoring case, newest first.
Result<std::vector<SearchPageResult>> search_pages(const fs::path& root, std::string_view query);

OrderedJson search_page_result_to_json(const SearchPageResult& result);
// The compact text of the list of those records, written without building the value tree.
std::string search_results_text(const std::vector<SearchPageResult>& results);

// search_results_text of search_pages, each record written on the scan's threads as its page is
// matched. When the writer refuses a record, `refusal` holds what search_results_text would
// throw (the first refusal in the answer's order) and `text` is empty.
struct SearchAnswerText {
  std::string text;
  std::exception_ptr refusal;
};
Result<SearchAnswerText> search_pages_text(const fs::path& root, std::string_view query);

}  // namespace velmor
