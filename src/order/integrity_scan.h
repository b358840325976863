#pragma once
// The read-only integrity scan: page and folder files that do not read, order files missing or
// damaged, order ids without files and files missing from their order, ids in both orders.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

struct VaultIntegrityIssue {
  std::string kind;
  std::string path;
  std::string message;
};

// Sorted by path, then kind.
Result<std::vector<VaultIntegrityIssue>> scan_vault_integrity(const fs::path& root);

// A missing directory adds nothing; any other directory failure is the command's error.
Status scan_page_dir_integrity(const fs::path& dir, std::string_view kind, std::vector<VaultIntegrityIssue>& issues);
Status scan_folder_dir_integrity(const fs::path& dir, std::string_view kind, std::vector<VaultIntegrityIssue>& issues);

void push_vault_integrity_issue(std::vector<VaultIntegrityIssue>& issues, std::string_view kind, const fs::path& path,
                                std::string_view message);

OrderedJson vault_integrity_issue_to_json(const VaultIntegrityIssue& issue);

}  // namespace velmor
