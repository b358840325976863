/*
 * Collects what is wrong in a vault as a list of issues. scan_vault_integrity first parses the
 * page and folder files of the active and trash directories, then compares the ids in the two
 * order files with the ids of the files present, and last looks for ids in both orders. Damage to
 * a single file becomes an issue and the scan goes on, while a directory that exists but can't be
 * opened ends it with an error. The helpers share the issues vector, which is sorted once at the
 * end.
 */
#include "order/integrity_scan.h"

#include "json/fast_page_reader.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unordered_set>

#include "shell/file_system.h"
#include "json/json_reader.h"
#include "order/order_normalize.h"
#include "order/page_order.h"
#include "shell/fs_util.h"
#include "vault/file_io.h"
#include "vault/folder_file.h"
#include "vault/json_dir_scan.h"
#include "vault/page_file.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

using IdSet = std::unordered_set<std::string>;
using Parser = std::function<void(std::string_view bytes)>;

Status scan_dir(const fs::path& dir, std::string_view kind, std::string_view failure_action, const Parser& parse,
                std::vector<VaultIntegrityIssue>& issues) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return ok_status();
    return io_error(failure_action, ec);
  }
  std::vector<fs::path> files;
  for (; it != fs::directory_iterator(); it.increment(ec))
    if (has_json_extension(it->path())) files.push_back(it->path());
  // Each file is read and parsed on the scan's threads; its issue, if any, is kept in its
  // directory slot, so the issues come out in the same order as a pass on one thread.
  std::vector<std::optional<std::string>> found(files.size());
  // Each worker writes to its own slot of found, whose size is fixed beforehand, so no lock is
  // needed. The parser is shared by the threads and must bear concurrent calls.
  parallel_for_each_index(files.size(), json_scan_threads(files.size()), [&](std::size_t i) {
    std::string bytes;
    if (int err = read_file_bytes(files[i], bytes)) {
      // A file deleted since the listing is no issue.
      if (err != ENOENT) found[i] = "Read file failed: " + os_error_text(err);
      return;
    }
    try {
      parse(bytes);
    } catch (const JsonReadError& e) {
      found[i] = std::string("Parse failed: ") + e.what();
    }
  });
  for (std::size_t i = 0; i < files.size(); ++i)
    if (found[i]) push_vault_integrity_issue(issues, kind, files[i], *found[i]);
  // The system's listing cannot go on past a broken entry.
  if (ec) push_vault_integrity_issue(issues, kind, dir, "Read entry failed: " + os_error_text(ec));
  return ok_status();
}

// The ids of an order file, or none with the issue that explains why.
template <class Parse>
IdSet scan_order_file(const fs::path& path, std::string_view kind, Parse&& parse, std::vector<VaultIntegrityIssue>& issues) {
  struct stat st;
  if (file_system().stat(path, st) != 0) {
    push_vault_integrity_issue(issues, kind, path, "Missing file");
    // An empty result still goes through check_membership: with no page-order file and three page
    // files, the report holds one issue for the file and three for unlisted pages.
    return {};
  }
  std::string bytes;
  // Unlike in scan_dir, ENOENT counts here, since a file that vanishes after the stat still leaves
  // the vault without its order.
  if (int err = read_file_bytes(path, bytes)) {
    push_vault_integrity_issue(issues, kind, path, "Read file failed: " + os_error_text(err));
    return {};
  }
  try {
    return parse(bytes);
  } catch (const JsonReadError& e) {
    push_vault_integrity_issue(issues, kind, path, std::string("Parse failed: ") + e.what());
    return {};
  }
}

// Reports both sides of the difference: with listed {a, b} and files {b, c}, a is stale and c is
// missing from the order.
void check_membership(const IdSet& listed, const IdSet& files, std::string_view kind, const fs::path& order_path,
                      std::string_view stale_text, std::string_view missing_text,
                      std::vector<VaultIntegrityIssue>& issues) {
  for (const std::string& id : listed)
    if (!files.count(id)) push_vault_integrity_issue(issues, kind, order_path, std::string(stale_text) + id);
  for (const std::string& id : files)
    if (!listed.count(id)) push_vault_integrity_issue(issues, kind, order_path, std::string(missing_text) + id);
}

}  // namespace

void push_vault_integrity_issue(std::vector<VaultIntegrityIssue>& issues, std::string_view kind, const fs::path& path,
                                std::string_view message) {
  // The path is kept as lossy text, the form the final sort compares.
  issues.push_back({std::string(kind), lossy_path_text(path), std::string(message)});
}

Status scan_page_dir_integrity(const fs::path& dir, std::string_view kind, std::vector<VaultIntegrityIssue>& issues) {
  return scan_dir(
      dir, kind, "Read pages directory during integrity scan", [](std::string_view bytes) {
        // The fast reader giving up is not yet an issue; the full reader decides, by throwing
        // JsonReadError, which scan_dir turns into one.
        if (!fast_read_page_file(bytes)) (void)read_page_file(bytes);
      },
      issues);
}

Status scan_folder_dir_integrity(const fs::path& dir, std::string_view kind, std::vector<VaultIntegrityIssue>& issues) {
  return scan_dir(
      dir, kind, "Read folders directory during integrity scan",
      [](std::string_view bytes) { (void)read_folder_file(bytes); }, issues);
}

Result<std::vector<VaultIntegrityIssue>> scan_vault_integrity(const fs::path& root) {
  std::vector<VaultIntegrityIssue> issues;
  const fs::path pages = pages_dir(root);
  // An error here drops the issues gathered so far.
  if (Status s = scan_page_dir_integrity(pages, "active_page", issues); !s) return std::move(s).error();
  if (Status s = scan_page_dir_integrity(trash_dir(root), "trashed_page", issues); !s) return std::move(s).error();
  if (Status s = scan_folder_dir_integrity(folders_dir(root), "folder", issues); !s) return std::move(s).error();
  if (Status s = scan_folder_dir_integrity(trash_folders_dir(root), "trashed_folder", issues); !s)
    return std::move(s).error();

  const IdSet active_files = collect_uuid_json_file_ids_best_effort(pages, "[integrity][active-order]");
  const IdSet trashed_files = collect_uuid_json_file_ids_best_effort(trash_dir(root), "[integrity][trash-order]");

  const fs::path page_order_file = page_order_path(root);
  const fs::path trash_order_file = trash_page_order_path(root);
  const IdSet page_order_ids = scan_order_file(
      page_order_file, "page_order",
      [](std::string_view bytes) {
        PageOrder order = parse_page_order_document(bytes);
        // Root and folder lists merge into one set, so an id listed twice counts once in the
        // checks below.
        IdSet ids(order.root.begin(), order.root.end());
        for (const auto& [folder, list] : order.folders) ids.insert(list.begin(), list.end());
        return ids;
      },
      issues);
  const IdSet trash_order_ids = scan_order_file(
      trash_order_file, "trash_order",
      [](std::string_view bytes) {
        IdList ids = parse_trash_order_document(bytes);
        return IdSet(ids.begin(), ids.end());
      },
      issues);

  check_membership(page_order_ids, active_files, "page_order_membership", page_order_file,
                   "Stale active order ID missing from pages dir: ", "Active page missing from page-order index: ", issues);
  check_membership(trash_order_ids, trashed_files, "trash_order_membership", trash_order_file,
                   "Stale trash order ID missing from trash dir: ", "Trashed page missing from trash-order index: ", issues);
  // Recorded once, against the page-order file. An id in both orders whose file lies just in the
  // pages directory gets this issue besides the stale one from the trash check.
  for (const std::string& id : page_order_ids)
    if (trash_order_ids.count(id))
      push_vault_integrity_issue(issues, "order_cross_check", page_order_file,
                                 "Page ID appears in both active and trash orders: " + id);

  // Path text comes first, so that issues of one file stand together. Stable sorting keeps issues
  // of equal path and kind in the order they were pushed; for membership issues that order comes
  // from iterating hash sets and isn't fixed.
  std::stable_sort(issues.begin(), issues.end(), [](const VaultIntegrityIssue& a, const VaultIntegrityIssue& b) {
    if (a.path != b.path) return a.path < b.path;
    return a.kind < b.kind;
  });
  return issues;
}

OrderedJson vault_integrity_issue_to_json(const VaultIntegrityIssue& issue) {
  return OrderedJson{{"kind", issue.kind}, {"path", issue.path}, {"message", issue.message}};
}

}  // namespace velmor
