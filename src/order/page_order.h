#pragma once
// The two order files under .app: the page order (`page-order.json`) and the trash order
// (`trash-order.json`). Readers never fail: a missing or unusable file reads as the empty
// order, and the parse status tells the caller which case it met.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "shell/app_state.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

struct PageOrder {
  std::vector<std::string> root;
  // Folder id → its pages in display order. Kept sorted by folder id, so files are written in
  // a stable order; no reader depends on that order.
  std::map<std::string, std::vector<std::string>> folders;

  bool operator==(const PageOrder&) const = default;
};

using IdList = std::vector<std::string>;

enum class OrderParseStatus { Parsed, FileNotFound, Unparseable };
std::string_view order_parse_status_name(OrderParseStatus status);

struct PageOrderRead {
  PageOrder order;
  OrderParseStatus status;
};

struct SimpleOrderRead {
  IdList ids;
  OrderParseStatus status;
};

fs::path page_order_path(const fs::path& root);         // R/.app/page-order.json
fs::path active_page_order_path(const fs::path& root);  // the same file
fs::path trash_page_order_path(const fs::path& root);   // R/.app/trash-order.json

// Document readers; throw JsonReadError. The page order is an object with `root` (required)
// and `folders` (optional), or an array [root] or [root, folders].
PageOrder parse_page_order_document(std::string_view bytes);
IdList parse_trash_order_document(std::string_view bytes);
// The same rules for an already decoded value (the order argument of a command).
PageOrder page_order_from_json(const Json& value);

// Pretty text, keys `root` then `folders`, no final newline. Throw JsonWriteError.
std::string page_order_text(const PageOrder& order);
std::string trash_order_text(const IdList& ids);

OrderedJson page_order_to_json(const PageOrder& order);

// While one lives, the order-file reads of its thread skip the parse of bytes equal to the ones
// they last parsed (an upkeep reads each order file several times); the answers are the same.
class OrderParseMemo {
 public:
  OrderParseMemo();
  ~OrderParseMemo();
  OrderParseMemo(const OrderParseMemo&) = delete;
  OrderParseMemo& operator=(const OrderParseMemo&) = delete;

  std::string page_bytes;
  std::optional<PageOrder> page;
  std::string simple_bytes;
  std::optional<IdList> simple;

 private:
  OrderParseMemo* outer_;
};

PageOrderRead read_page_order_from_disk(const fs::path& root);
SimpleOrderRead read_simple_order_from_disk(const fs::path& path);
SimpleOrderRead read_trash_order_from_disk(const fs::path& root);

// Announced as our write, written atomically into .app, the notice withdrawn on failure.
Status write_page_order_to_disk(const fs::path& root, const PageOrder& order, WriteNotices& notices);
Status write_trash_order_to_disk(const fs::path& root, const IdList& ids, WriteNotices& notices);

}  // namespace velmor
