/*
 * Reads and writes the two order files and converts orders to and from JSON. A read takes the
 * file's bytes through a strict parse and type checks that throw JsonReadError; the disk readers
 * catch it, log it and answer with an empty order and a status. Callers must look at that status
 * before writing back, since an empty order may stand for a file that did not read. A write builds
 * the whole text first, then announces and replaces the file. While an OrderParseMemo lives, reads
 * on its thread reuse the last good parse of equal bytes.
 */
#include "order/page_order.h"

#include <cerrno>
#include <chrono>
#include <fmt/format.h>
#include <sys/stat.h>

#include "shell/file_system.h"
#include "json/json_reader.h"
#include "json/json_writer.h"
#include "shell/fs_util.h"
#include "shell/write_notices.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

const JsonShape kPageOrderShape{{"root", "folders"}, {}};

[[noreturn]] void refuse(const Json& value, std::string_view expected) {
  throw JsonReadError(fmt::format("invalid type: {}, expected {}", json_kind_text(value), expected));
}

// One element that is not a string refuses the whole list. The strings themselves are taken as
// they are: neither their form nor duplicates are checked here.
IdList id_list(const Json& value) {
  if (!value.is_array()) refuse(value, "a sequence");
  IdList ids;
  ids.reserve(value.size());
  for (const Json& id : value) {
    if (!id.is_string()) refuse(id, "a string");
    ids.push_back(id.get<std::string>());
  }
  return ids;
}

std::map<std::string, IdList> folder_lists(const Json& value) {
  if (!value.is_object()) refuse(value, "a map");
  std::map<std::string, IdList> folders;
  for (auto it = value.begin(); it != value.end(); ++it) folders.emplace(it.key(), id_list(it.value()));
  return folders;
}

PageOrder page_order_from_value(const Json& value, const RecordMarks* marks) {
  PageOrder order;
  // The array form goes by place: [["a"], {"f": ["b"]}] puts a at the top level and b in folder f,
  // and [["a"]] has no folders. An empty array or one of three elements is refused.
  if (value.is_array()) {
    if (value.empty() || value.size() > 2)
      throw JsonReadError(fmt::format("invalid length {}, expected struct PageOrder with 2 elements", value.size()));
    order.root = id_list(value[0]);
    if (value.size() == 2) order.folders = folder_lists(value[1]);
    return order;
  }
  RecordReader r(value, marks, "struct PageOrder");
  // Type errors of a member name the place of its key in the file.
  auto member = [&](std::string_view key, auto&& read) {
    try {
      return read(r.require(key));
    } catch (const JsonReadError& e) {
      const JsonPosition* at = marks ? marks->key_position(key) : nullptr;
      // A missing field has no key to point at, and a value without marks has no positions, so
      // both errors pass on unchanged.
      if (!at || std::string_view(e.what()).starts_with("missing field")) throw;
      r.fail(e.what(), at);
    }
  };
  order.root = member("root", id_list);
  // A missing `folders` leaves the map empty; one of the wrong type is refused like a bad `root`.
  if (r.find("folders")) order.folders = member("folders", folder_lists);
  return order;
}

// The path in double quotes with special characters escaped, as diagnostic lines show paths.
std::string debug_path_text(const fs::path& path) {
  std::string out = "\"";
  for (char c : lossy_path_text(path)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
        else out += c;
    }
  }
  return out + "\"";
}

// Steps 1 to 3 of both readers: the file's bytes, or the status that stands for them.
std::optional<OrderParseStatus> read_order_bytes(const fs::path& path, std::string& bytes) {
  struct stat st;
  if (file_system().stat(path, st) != 0) return OrderParseStatus::FileNotFound;
  if (read_file_bytes(path, bytes) != 0) return OrderParseStatus::Unparseable;
  // An empty file is not taken for an empty order, so callers that spare unparseable files leave
  // it alone.
  if (bytes.empty()) return OrderParseStatus::Unparseable;
  return std::nullopt;
}

// Takes the text as a Result so that a failed serialization returns here, before any notice is
// given or the disk is touched.
Status write_order_file(const fs::path& root, const fs::path& path, Result<std::string> text,
                        WriteNotices& notices) {
  if (!text) return std::move(text).error();
  announce_write(notices, path, std::chrono::steady_clock::now());
  auto written = atomic_write_bytes(app_dir(root), path, *text);
  if (!written) withdraw_write(notices, path);
  return written;
}

}  // namespace

std::string_view order_parse_status_name(OrderParseStatus status) {
  switch (status) {
    case OrderParseStatus::Parsed: return "Parsed";
    case OrderParseStatus::FileNotFound: return "FileNotFound";
    case OrderParseStatus::Unparseable: return "Unparseable";
  }
  // Reached only by a value outside the enumerators. Leaving out a default case lets the compiler
  // warn when a new one is not handled.
  return "Unparseable";
}

fs::path page_order_path(const fs::path& root) { return app_dir(root) / "page-order.json"; }
fs::path active_page_order_path(const fs::path& root) { return page_order_path(root); }
fs::path trash_page_order_path(const fs::path& root) { return app_dir(root) / "trash-order.json"; }

PageOrder parse_page_order_document(std::string_view bytes) {
  StrictJson doc = parse_json_strict(bytes, &kPageOrderShape);
  // Without marks for the outermost value the order is still read, but type errors of its members
  // gain no position.
  auto marks = doc.records.find("");
  return page_order_from_value(doc.value, marks == doc.records.end() ? nullptr : &marks->second);
}

IdList parse_trash_order_document(std::string_view bytes) { return id_list(parse_json_value_strict(bytes)); }

PageOrder page_order_from_json(const Json& value) {
  // This value did not come through the parser here, so its depth is checked before it is read; it
  // has no file positions either, hence the null marks.
  check_json_depth(value);
  return page_order_from_value(value, nullptr);
}

// Both keys are written even when empty, so the text has the object form that the reader accepts.
// The sorted map makes equal orders give equal text.
std::string page_order_text(const PageOrder& order) {
  JsonWriter w(true);
  w.begin_object();
  w.key("root");
  w.begin_array();
  for (const auto& id : order.root) w.string(id);
  w.end_array();
  w.key("folders");
  w.begin_object();
  for (const auto& [folder, ids] : order.folders) {
    w.key(folder);
    w.begin_array();
    for (const auto& id : ids) w.string(id);
    w.end_array();
  }
  w.end_object();
  w.end_object();
  return w.take();
}

std::string trash_order_text(const IdList& ids) {
  JsonWriter w(true);
  w.begin_array();
  for (const auto& id : ids) w.string(id);
  w.end_array();
  return w.take();
}

OrderedJson page_order_to_json(const PageOrder& order) {
  // Made an object explicitly, so an order without folders gives {} and not null.
  OrderedJson folders = OrderedJson::object();
  for (const auto& [folder, ids] : order.folders) folders[folder] = ids;
  return OrderedJson{{"root", order.root}, {"folders", std::move(folders)}};
}

namespace {
// One pointer per thread, so it needs no lock, and a memo has no effect on reads made by other
// threads.
thread_local OrderParseMemo* current_memo = nullptr;
}  // namespace

// Memos nest: an inner one starts empty and hides the outer until it is destroyed. They must
// therefore end on the thread that made them, in reverse order, as local variables do.
OrderParseMemo::OrderParseMemo() : outer_(current_memo) { current_memo = this; }
OrderParseMemo::~OrderParseMemo() { current_memo = outer_; }

PageOrderRead read_page_order_from_disk(const fs::path& root) {
  std::string bytes;
  // The file is read even when a memo exists, so a change on disk is noticed; only the parse is
  // saved.
  if (auto status = read_order_bytes(page_order_path(root), bytes)) return {PageOrder{}, *status};
  OrderParseMemo* memo = current_memo;
  if (memo && memo->page && memo->page_bytes == bytes) return {*memo->page, OrderParseStatus::Parsed};
  try {
    PageOrder order = parse_page_order_document(bytes);
    // Only a successful parse is kept. A failed one leaves the earlier entry, which still fits
    // because it is matched by its own bytes.
    if (memo) {
      memo->page_bytes = std::move(bytes);
      memo->page = order;
    }
    return {std::move(order), OrderParseStatus::Parsed};
  } catch (const JsonReadError& e) {
    log_line(fmt::format("[order] Failed to parse page-order.json, using empty default: {}", e.what()));
    return {PageOrder{}, OrderParseStatus::Unparseable};
  }
}

SimpleOrderRead read_simple_order_from_disk(const fs::path& path) {
  std::string bytes;
  if (auto status = read_order_bytes(path, bytes)) return {IdList{}, *status};
  OrderParseMemo* memo = current_memo;
  // The slot does not record the path. That is enough because the ids depend on the bytes alone;
  // reading a file with other content just replaces the entry.
  if (memo && memo->simple && memo->simple_bytes == bytes) return {*memo->simple, OrderParseStatus::Parsed};
  try {
    IdList ids = parse_trash_order_document(bytes);
    if (memo) {
      memo->simple_bytes = std::move(bytes);
      memo->simple = ids;
    }
    return {std::move(ids), OrderParseStatus::Parsed};
  } catch (const JsonReadError& e) {
    log_line(fmt::format("[order] Failed to parse order file {}, using empty default: {}", debug_path_text(path), e.what()));
    return {IdList{}, OrderParseStatus::Unparseable};
  }
}

SimpleOrderRead read_trash_order_from_disk(const fs::path& root) {
  return read_simple_order_from_disk(trash_page_order_path(root));
}

Status write_page_order_to_disk(const fs::path& root, const PageOrder& order, WriteNotices& notices) {
  // A placeholder that both paths below replace: with the text, or with the error that
  // write_order_file hands back.
  Result<std::string> text = std::string();
  try {
    text = page_order_text(order);
  } catch (const JsonWriteError& e) {
    text = serde_error("Serialize page order", e.what());
  }
  return write_order_file(root, page_order_path(root), std::move(text), notices);
}

// Goes the same way as the page order: a serialization error becomes a returned Status, and the
// stored trash order stays untouched.
Status write_trash_order_to_disk(const fs::path& root, const IdList& ids, WriteNotices& notices) {
  Result<std::string> text = std::string();
  try {
    text = trash_order_text(ids);
  } catch (const JsonWriteError& e) {
    text = serde_error("Serialize trash order", e.what());
  }
  return write_order_file(root, trash_page_order_path(root), std::move(text), notices);
}

}  // namespace velmor
