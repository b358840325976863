/*
 * Converts a page between stored bytes, decoded JSON and the PageFile record. Both ways in share
 * one field reader and differ in where the JSON comes from and whether the content is moved or
 * copied; the texts going out share one writer. Keys are spelled out separately in the shape, the
 * reader, the writer and the answer builder, so a renamed or added field has to be changed in all
 * four.
 */
#include "vault/page_file.h"

#include "json/json_reader.h"
#include "json/json_writer.h"

namespace velmor {

namespace {

const JsonShape kLayoutShape{{"width"}, {}};
// The layout's own shape hangs under its key, while content has none because it is kept as it
// comes.
const JsonShape kPageShape{
    {"schemaVersion", "id", "title", "folderId", "createdAt", "updatedAt", "layout", "content"},
    {{"layout", &kLayoutShape}}};

// The result points into the document's records, so the document must outlive any reader using it.
// Null stands for an already decoded value or a path without a record.
const RecordMarks* marks_at(const StrictJson* doc, std::string_view path) {
  if (!doc) return nullptr;
  auto it = doc->records.find(path);
  return it == doc->records.end() ? nullptr : &it->second;
}

// Everything but the content, which the callers move or copy.
PageFile page_fields(const Json& object, const StrictJson* doc) {
  RecordReader r(object, marks_at(doc, ""), "struct PageFile");
  PageFile page;
  page.schema_version = r.u32("schemaVersion");
  page.id = r.string("id");
  page.title = r.string("title");
  page.folder_id = r.optional_string("folderId");
  page.created_at = r.string("createdAt");
  page.updated_at = r.string("updatedAt");
  // An absent or null layout leaves the field empty, but an object without a width still sets it,
  // so it is written back as an empty object.
  if (const Json* layout = r.find("layout"); layout && !layout->is_null()) {
    if (!layout->is_object()) r.fail_type("layout", *layout, "struct PageLayout");
    RecordReader lr(*layout, marks_at(doc, "layout"), "struct PageLayout");
    page.layout = PageLayout{lr.optional_string("width")};
  }
  // Checked here because the callers take the content by key right afterwards.
  r.require("content");
  return page;
}

void write_page(JsonWriter& w, const PageFile& page) {
  w.begin_object();
  w.key("schemaVersion");
  w.unsigned_integer(page.schema_version);
  w.key("id");
  w.string(page.id);
  w.key("title");
  w.string(page.title);
  // A page without a folder gets an explicit null, unlike a missing layout or width, whose key is
  // left out.
  w.key("folderId");
  if (page.folder_id) w.string(*page.folder_id);
  else w.null();
  w.key("createdAt");
  w.string(page.created_at);
  w.key("updatedAt");
  w.string(page.updated_at);
  if (page.layout) {
    w.key("layout");
    w.begin_object();
    if (page.layout->width) {
      w.key("width");
      w.string(*page.layout->width);
    }
    w.end_object();
  }
  w.key("content");
  w.value(page.content);
  w.end_object();
}

}  // namespace

// Through this, page_unchanged treats an empty layout and no layout as equal, although their
// stored texts differ.
std::optional<std::string> effective_width(const PageFile& page) {
  if (page.layout && page.layout->width) return page.layout->width;
  return std::nullopt;
}

PageFile read_page_file(std::string_view bytes) {
  StrictJson doc = parse_json_strict(bytes, &kPageShape);
  PageFile page = page_fields(doc.value, &doc);
  // Moved only after the other fields have been read from the same tree.
  page.content = std::move(doc.value["content"]);
  return page;
}

PageFile page_file_from_json(const Json& value) {
  check_json_depth(value);
  PageFile page = page_fields(value, nullptr);
  page.content = value.at("content");
  return page;
}

PageFile page_file_from_json(Json&& value) {
  check_json_depth(value);
  PageFile page = page_fields(value, nullptr);
  // Only the content leaves the caller's value, and only once the other fields have read well; the
  // remaining keys stay usable.
  page.content = std::move(value.at("content"));
  return page;
}

WritePageRequest write_page_request_from_json(const Json& value) {
  RecordReader r(value, nullptr, "struct WritePageRequest");
  WritePageRequest request;
  request.page = page_file_from_json(r.require("page"));
  request.expected_etag = r.optional_string("expectedEtag");
  return request;
}

WritePageRequest write_page_request_from_json(Json&& value) {
  RecordReader r(value, nullptr, "struct WritePageRequest");
  WritePageRequest request;
  (void)r.require("page");
  // The require call above reports a missing page through the reader before at() is reached.
  // Reading expectedEtag afterwards still works, since the move empties only the content inside
  // the page.
  request.page = page_file_from_json(std::move(value.at("page")));
  request.expected_etag = r.optional_string("expectedEtag");
  return request;
}

Result<PageFile> parse_page_file(std::string_view bytes, std::string_view action) {
  try {
    return read_page_file(bytes);
  } catch (const JsonReadError& e) {
    return serde_error(action, e.what());
  }
}

std::string page_file_pretty_text(const PageFile& page) {
  JsonWriter w(true);
  write_page(w, page);
  return w.take();
}

std::string page_file_compact_text(const PageFile& page) {
  JsonWriter w(false);
  write_page(w, page);
  return w.take();
}

Result<std::string> serialize_page_file(const PageFile& page, std::string_view action, std::size_t expected_size) {
  try {
    // An expected size of 8000 reserves 8000 + 1000 + 256 = 9256 bytes; zero reserves nothing.
    JsonWriter w(true);
    // A little over the expected size: an edit mostly grows the page.
    if (expected_size > 0) w.reserve(expected_size + expected_size / 8 + 256);
    write_page(w, page);
    return w.take();
  } catch (const JsonWriteError& e) {
    return serde_error(action, e.what());
  }
}

// Follows write_page in key order, null folder and optional layout, but copies the content into
// the answer.
OrderedJson page_file_to_json(const PageFile& page) {
  OrderedJson out = OrderedJson::object();
  out["schemaVersion"] = page.schema_version;
  out["id"] = page.id;
  out["title"] = page.title;
  out["folderId"] = page.folder_id ? OrderedJson(*page.folder_id) : OrderedJson(nullptr);
  out["createdAt"] = page.created_at;
  out["updatedAt"] = page.updated_at;
  if (page.layout) {
    OrderedJson layout = OrderedJson::object();
    if (page.layout->width) layout["width"] = *page.layout->width;
    out["layout"] = std::move(layout);
  }
  out["content"] = page.content;
  return out;
}

OrderedJson read_page_response_to_json(const ReadPageResponse& response) {
  return OrderedJson{{"page", page_file_to_json(response.page)}, {"etag", response.etag}};
}

OrderedJson write_page_response_to_json(const WritePageResponse& response) {
  return OrderedJson{{"etag", response.etag}, {"updatedAt", response.updated_at}};
}

}  // namespace velmor
