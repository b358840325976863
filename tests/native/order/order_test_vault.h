/*
 * Builds a real vault layout in a temporary directory and puts pages, trashed pages and raw order
 * files into it, so that tests can run the order code on it and then compare the text left on disk
 * and the recorded writes.
 */
#pragma once
// A small vault on disk for the order tests.
#include <optional>
#include <string>

#include "order/page_order.h"
#include "support/fake_app.h"
#include "support/recorded_writes.h"
#include "vault/page_file.h"
#include "vault/vault_paths.h"
#include "vault/vault_test_util.h"

namespace velmor::testing {

struct OrderTestVault {
  OrderTestVault() { EXPECT_TRUE(ensure_vault_layout(root).ok()); }

  // The folder and creation time go into the page file itself, where the deep rule looks for them.
  // Calling this again with the same id replaces the file.
  void page(const std::string& id, std::optional<std::string> folder = std::nullopt,
            const std::string& created = "2024-01-01T00:00:00+00:00") {
    PageFile p = sample_page(id, "t");
    p.folder_id = std::move(folder);
    p.created_at = created;
    write_text(pages_dir(root) / (id + ".json"), page_file_pretty_text(p));
  }
  void trashed(const std::string& id) { write_text(trash_dir(root) / (id + ".json"), page_file_pretty_text(sample_page(id))); }
  void page_order_file(const std::string& text) { write_text(page_order_path(root), text); }
  void trash_order_file(const std::string& text) { write_text(trash_page_order_path(root), text); }
  std::optional<std::string> page_order_text_on_disk() const {
    // No value means the file is missing, which differs from an empty string for an empty file.
    if (!fs::exists(page_order_path(root))) return std::nullopt;
    return read_text(page_order_path(root));
  }
  std::optional<std::string> trash_order_text_on_disk() const {
    if (!fs::exists(trash_page_order_path(root))) return std::nullopt;
    return read_text(trash_page_order_path(root));
  }
  bool recorded(const fs::path& path) { return recent.lock()->count(path) == 1; }

  // Members are initialised in the order of declaration, and root is taken from temp, so temp has
  // to stay above it.
  TempDir temp;
  fs::path root = temp.path();
  RecordedWrites recent;
};

// Short ids that still pass the id rule.
inline std::string id_of(char c) { return std::string(8, c) + "-0000-4000-8000-000000000000"; }

}  // namespace velmor::testing
