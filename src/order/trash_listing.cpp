/*
 * Produces the trash view's data, passing errors from the vault calls back unchanged. The page
 * list joins two sources: the trash order, normalised in memory, and the summaries of the files in
 * the trash directory. The files decide what is shown and the order only where, so an id without a
 * file drops out.
 */
#include "order/trash_listing.h"

#include <algorithm>
#include <unordered_map>

#include "order/order_normalize.h"
#include "order/trash_paths.h"
#include "vault/atomic_write.h"
#include "vault/folders.h"
#include "vault/page_store.h"
#include "vault/vault_paths.h"

namespace velmor {

std::vector<PageSummary> order_page_summaries_by_id_order(const std::vector<PageSummary>& summaries, const IdList& order) {
  std::unordered_map<std::string, PageSummary> by_id;
  by_id.reserve(summaries.size());
  for (const PageSummary& s : summaries) by_id.insert_or_assign(s.id, s);
  std::vector<PageSummary> out;
  out.reserve(by_id.size());
  for (const std::string& id : order) {
    auto it = by_id.find(id);
    if (it == by_id.end()) continue;
    // Taking the entry out of the map makes a repeated id find nothing the second time. With order
    // b, b, x and summaries a and b, the result is b, a.
    out.push_back(std::move(it->second));
    by_id.erase(it);
  }
  std::vector<PageSummary> rest;
  rest.reserve(by_id.size());
  for (auto& [id, s] : by_id) rest.push_back(std::move(s));
  // The map yields its entries in no fixed order; the unique id as tie-break makes the result
  // repeatable.
  std::stable_sort(rest.begin(), rest.end(), [](const PageSummary& a, const PageSummary& b) {
    if (a.updated_at != b.updated_at) return a.updated_at > b.updated_at;
    return a.id < b.id;
  });
  for (PageSummary& s : rest) out.push_back(std::move(s));
  return out;
}

Result<std::vector<PageSummary>> list_trashed_pages(const fs::path& root) {
  IdList order = shallow_normalize_trash_order_in_memory(root, "[trash-order] list_trashed_pages in-memory normalize:");
  auto summaries = list_page_summaries(trash_dir(root));
  if (!summaries) return std::move(summaries).error();
  return order_page_summaries_by_id_order(*summaries, order);
}

Result<std::vector<FolderSummary>> list_trashed_folders(const fs::path& root) {
  return list_folder_summaries(trash_folders_dir(root));
}

Result<ReadPageResponse> read_trashed_page(const fs::path& root, std::string_view id) {
  auto path = trash_page_path(root, id);
  if (!path) return std::move(path).error();
  auto bytes = read_page_bytes(*path);
  if (!bytes) return std::move(bytes).error();
  auto page = parse_page_file(*bytes, "Parse page");
  if (!page) return std::move(page).error();
  // The etag comes from the very bytes that were parsed, so it matches the returned content.
  return ReadPageResponse{std::move(page).value(), etag_for_bytes(*bytes)};
}

}  // namespace velmor
