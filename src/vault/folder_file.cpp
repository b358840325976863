/*
 * Converts folder records between JSON bytes, the FolderFile struct and the shorter summary used
 * in listings. The reading and writing cores throw; the parse and serialize wrappers turn those
 * exceptions into error results that carry the caller's action text. A caller that wants to handle
 * a bad record itself can use the throwing form directly.
 */
#include "vault/folder_file.h"

#include "json/json_reader.h"
#include "json/json_writer.h"

namespace velmor {

namespace {

const JsonShape kFolderShape{{"schemaVersion", "id", "name", "createdAt", "updatedAt"}, {}};

}  // namespace

FolderFile read_folder_file(std::string_view bytes) {
  // The shape goes in with the bytes, so the parser can record marks about the listed keys; the
  // RecordReader then uses them together with the parsed value.
  StrictJson doc = parse_json_strict(bytes, &kFolderShape);
  auto marks = doc.records.find("");
  RecordReader r(doc.value, marks == doc.records.end() ? nullptr : &marks->second, "struct FolderFile");
  FolderFile folder;
  folder.schema_version = r.u32("schemaVersion");
  folder.id = r.string("id");
  folder.name = r.string("name");
  folder.created_at = r.string("createdAt");
  folder.updated_at = r.string("updatedAt");
  return folder;
}

Result<FolderFile> parse_folder_file(std::string_view bytes, std::string_view action) {
  try {
    return read_folder_file(bytes);
  } catch (const JsonReadError& e) {
    return serde_error(action, e.what());
  }
}

std::string folder_file_pretty_text(const FolderFile& folder) {
  JsonWriter w(true);
  // The order of these calls is the key order in the file.
  w.begin_object();
  w.key("schemaVersion");
  w.unsigned_integer(folder.schema_version);
  w.key("id");
  w.string(folder.id);
  w.key("name");
  w.string(folder.name);
  w.key("createdAt");
  w.string(folder.created_at);
  w.key("updatedAt");
  w.string(folder.updated_at);
  w.end_object();
  return w.take();
}

Result<std::string> serialize_folder_file(const FolderFile& folder, std::string_view action) {
  try {
    return folder_file_pretty_text(folder);
  } catch (const JsonWriteError& e) {
    return serde_error(action, e.what());
  }
}

FolderSummary folder_summary_of(const FolderFile& folder) {
  // The schema version stays behind: it belongs to the stored file, not to the listing.
  return FolderSummary{folder.id, folder.name, folder.created_at, folder.updated_at};
}

OrderedJson folder_summary_to_json(const FolderSummary& s) {
  return OrderedJson{{"id", s.id}, {"name", s.name}, {"createdAt", s.created_at}, {"updatedAt", s.updated_at}};
}

}  // namespace velmor
