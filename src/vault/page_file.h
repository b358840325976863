#pragma once
// The page file: its record, its exact stored text and its strict readers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"
#include "shell/result.h"

namespace velmor {

struct PageLayout {
  std::optional<std::string> width;
};

struct PageFile {
  std::uint32_t schema_version = 1;
  std::string id;
  std::string title;
  std::optional<std::string> folder_id;
  std::string created_at;
  std::string updated_at;
  std::optional<PageLayout> layout;
  Json content;  // the editor document, stored as received
};

struct WritePageRequest {
  PageFile page;
  std::optional<std::string> expected_etag;
};

struct ReadPageResponse {
  PageFile page;
  std::string etag;
};

struct WritePageResponse {
  std::string etag;
  std::string updated_at;
};

// The layout's width when there is one; a missing layout, one without width and a null width
// are all "no width".
std::optional<std::string> effective_width(const PageFile& page);

// Readers; each throws JsonReadError with the reason.
PageFile read_page_file(std::string_view bytes);           // a stored file's bytes
PageFile page_file_from_json(const Json& value);           // an already decoded argument
PageFile page_file_from_json(Json&& value);                // the same, moving the content out
WritePageRequest write_page_request_from_json(const Json& value);
WritePageRequest write_page_request_from_json(Json&& value);

// Reads the bytes, or answers "SerdeError" with the action text.
Result<PageFile> parse_page_file(std::string_view bytes, std::string_view action);

// The stored text: pretty, keys in declared order, `layout` only when present, content keys
// in byte order, no final newline. Throws JsonWriteError.
std::string page_file_pretty_text(const PageFile& page);
// The same in compact form.
std::string page_file_compact_text(const PageFile& page);
// "SerdeError" with the action text on a writer failure. `expected_size` (the previous file's,
// say) only sizes the buffer.
Result<std::string> serialize_page_file(const PageFile& page, std::string_view action, std::size_t expected_size = 0);

// As answer values of the command channel.
OrderedJson page_file_to_json(const PageFile& page);
OrderedJson read_page_response_to_json(const ReadPageResponse& response);
OrderedJson write_page_response_to_json(const WritePageResponse& response);

}  // namespace velmor
