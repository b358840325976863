// An order file of any bytes, normalised against an inventory of page ids: the result holds
// every page of the inventory exactly once and nothing else, and normalising it again changes
// nothing. Its stored text reads back as itself.
#include <algorithm>
#include <cstdlib>
#include <set>

#include "fuzz_input.h"
#include "json/json_reader.h"
#include "json/utf8.h"
#include "order/order_normalize.h"
#include "order/page_order.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmor;
  // The inventory follows the file after a NUL byte, one id per line.
  auto [file, inventory_text] = fuzz::split_at_nul(fuzz::as_text(data, size));
  // An unreadable file reads as the empty order, as the command readers take it.
  PageOrder stored;
  IdList trash;
  try {
    stored = parse_page_order_document(file);
  } catch (const JsonReadError&) {
  }
  try {
    trash = parse_trash_order_document(file);
  } catch (const JsonReadError&) {
  }
  IdList inventory;
  while (!inventory_text.empty()) {
    std::size_t end = inventory_text.find('\n');
    // Inventories come from file names, which are UTF-8 ids.
    std::string_view id = inventory_text.substr(0, end);
    if (is_valid_utf8(id)) inventory.emplace_back(id);
    inventory_text = end == std::string_view::npos ? std::string_view() : inventory_text.substr(end + 1);
  }

  PageOrder out = normalize_active_page_order_against_inventory(stored, inventory);
  std::multiset<std::string> placed(out.root.begin(), out.root.end());
  for (const auto& [folder, ids] : out.folders) {
    if (ids.empty()) std::abort();
    placed.insert(ids.begin(), ids.end());
  }
  std::set<std::string> expected(inventory.begin(), inventory.end());
  if (placed.size() != expected.size() || !std::equal(placed.begin(), placed.end(), expected.begin())) std::abort();
  if (normalize_active_page_order_against_inventory(out, inventory) != out) std::abort();
  if (parse_page_order_document(page_order_text(out)) != out) std::abort();

  IdList simple = normalize_simple_order_ids(trash, inventory);
  if (std::set<std::string>(simple.begin(), simple.end()) != expected || simple.size() != expected.size()) std::abort();
  if (parse_trash_order_document(trash_order_text(simple)) != simple) std::abort();
  return 0;
}
