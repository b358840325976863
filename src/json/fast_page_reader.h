#pragma once
// A fast reader (simdjson) for the hot paths that read page files by the thousand (listing,
// search, hydration, the integrity scan, the save's unchanged test, the image upkeep's figures).
// It accepts only what the strict reader accepts, with the same values; whenever a file is
// irregular in any way (invalid, unusual or merely rare), it answers nothing and the caller runs
// the strict reader, which gives the verdict and the message. So a caller sees the same answers,
// and the common case costs a validation pass instead of building the whole document.
#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"
#include "json/json_bytes.h"
#include "json/page_text_layout.h"

namespace velmor {

struct FastPageFields {
  std::string id;
  std::string title;
  std::optional<std::string> folder_id;
  std::string created_at;
  std::string updated_at;
};

// As the summary reader would read the file (only the five summary keys are a record's keys).
std::optional<FastPageFields> fast_read_page_summary(JsonBytes bytes);

// As the page-file reader would read the file. With `body_text`, also the page's body text
// before white space is collapsed (the text the search walk gathers after the title node).
std::optional<FastPageFields> fast_read_page_file(JsonBytes bytes, std::string* body_text = nullptr);

// Receives the `text` strings that the search walk gathers, in order, without their join.
class BodyTextSink {
 public:
  virtual void text(std::string_view text) = 0;

 protected:
  ~BodyTextSink() = default;
};
// The same, handing the body's texts to `body` once the whole file is known to read; a file
// the fast reader hands over gives `body` nothing.
std::optional<FastPageFields> fast_read_page_file(JsonBytes bytes, BodyTextSink& body);
// The same, with where the record's fields and the body's texts lie in the bytes when every one
// of them is found there exactly as it was read (none otherwise).
std::optional<FastPageFields> fast_read_page_file(JsonBytes bytes, BodyTextSink& body,
                                                  std::optional<PageTextLayout>& layout);

// The attributes of one object whose "type" is "imageFigure", as the page-file reader would hold
// them: whether "attrs" is an object, and its "assetId" and "ext" when they are strings.
struct FigureAttrs {
  bool attrs_object = false;
  std::optional<std::string_view> asset_id;
  std::optional<std::string_view> ext;
};
class FigureSink {
 public:
  virtual void figure(const FigureAttrs& attrs) = 0;

 protected:
  ~FigureSink() = default;
};
// As the page-file reader would read the file, handing every image figure of the content to
// `figures`: at any depth, attributes included, arrays in order and members in ascending key
// order. A file the fast reader hands over gives `figures` nothing.
std::optional<FastPageFields> fast_read_page_figures(JsonBytes bytes, FigureSink& figures);

// Whether saving a page with these fields over the stored bytes would change nothing that
// counts (title, content with 1 and 1.0 apart, effective width, folder), with the stored
// `updatedAt`; nothing when only the strict reader can tell.
struct FastUnchanged {
  bool unchanged = false;
  std::string stored_updated_at;
};
std::optional<FastUnchanged> fast_page_unchanged(std::string_view stored_bytes, const std::string& title,
                                                 const Json& content, const std::optional<std::string>& width,
                                                 const std::optional<std::string>& folder_id);

}  // namespace velmor
