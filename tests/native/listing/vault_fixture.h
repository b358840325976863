/*
 * Builds a complete vault in a temporary folder, points a command harness at it, and lets tests
 * write page, folder and order files straight to disk. The writers bypass the commands, so a test
 * can create states such as a stored id that differs from the file name, or an order that names
 * unknown pages. Commands run through h then see those files under root. The helpers share that
 * root, and the constructor lays out its directories first because the file writers do not create
 * them.
 */
#pragma once
// A laid-out vault in a temporary folder behind the real command table, with helpers to put
// page, folder and order files on disk exactly as given.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "json/json.h"
#include "support/fake_app.h"
#include "vault/page_file.h"
#include "vault/vault_paths.h"

namespace velmor::testing {

namespace fs = std::filesystem;

// Binary mode keeps damaged or odd bytes exactly as given, and an existing file is replaced. The
// return type must stay void for ASSERT_TRUE; a failure marks the test as failed and leaves this
// function, but the caller goes on.
inline void put_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened gives an empty string, not an error.
inline std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A document whose title node and body paragraphs hold the given texts.
inline Json document(const std::string& title, std::initializer_list<std::string> paragraphs = {}) {
  Json content = Json::array();
  Json title_node{{"type", "title"}};
  // An empty title leaves the node without a "content" key, rather than with an empty text node.
  if (!title.empty()) title_node["content"] = Json::array({Json{{"type", "text"}, {"text", title}}});
  content.push_back(title_node);
  for (const std::string& p : paragraphs)
    content.push_back(Json{{"type", "paragraph"}, {"content", Json::array({Json{{"type", "text"}, {"text", p}}})}});
  return Json{{"type", "doc"}, {"content", content}};
}

// Tests fill this with designated initialisers, which must follow the order of the fields, or by
// position, so moving a field breaks them.
struct PageSetup {
  std::string id;
  std::string title;
  std::optional<std::string> folder_id;
  // Pages share this time unless a test sets another, so ordering by creation falls back to the
  // id.
  std::string created_at = "2024-05-01T10:00:00+00:00";
  std::string updated_at = "2024-05-01T10:00:00+00:00";
  Json content = nullptr;  // null: a document holding the title
};

class VaultFixture : public ::testing::Test {
 protected:
  VaultFixture() : root(h.temp.path() / "vault") {
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(ensure_vault_layout(root).ok());
    h.set_vault_root(root);
  }

  fs::path pages() const { return pages_dir(root); }
  fs::path folders() const { return folders_dir(root); }
  fs::path order_file() const { return root / ".app" / "page-order.json"; }

  // Writes the page under "<file name>" (default "<id>.json") in the pages directory.
  fs::path put_page(const PageSetup& setup, std::string file_name = {}) {
    PageFile page;
    page.id = setup.id;
    page.title = setup.title;
    page.folder_id = setup.folder_id;
    page.created_at = setup.created_at;
    page.updated_at = setup.updated_at;
    page.content = setup.content.is_null() ? document(setup.title) : setup.content;
    // Without a file name the stored id names the file; with one, the two can differ, and the name
    // must bring its own extension.
    fs::path path = pages() / (file_name.empty() ? setup.id + ".json" : file_name);
    put_file(path, page_file_pretty_text(page));
    return path;
  }

  fs::path put_folder(const std::string& id, const std::string& name, std::string file_name = {},
                      const std::string& created_at = "2024-05-01T10:00:00+00:00") {
    // Both times come from created_at, so a folder is written as never updated.
    Json folder{{"schemaVersion", 1}, {"id", id}, {"name", name}, {"createdAt", created_at}, {"updatedAt", created_at}};
    fs::path path = folders() / (file_name.empty() ? id + ".json" : file_name);
    put_file(path, folder.dump(2));
    return path;
  }

  void put_order(const Json& order) { put_file(order_file(), order.dump(2)); }
  // Throws when the order file is missing or is not JSON, since the empty text does not parse
  // either.
  Json stored_order() const { return Json::parse(file_text(order_file())); }

  // Must stay declared before root: members are built in this order, and root is computed from
  // h.temp.
  CommandHarness h;
  fs::path root;
};

// Ids that sort in the order of their letters.
inline constexpr const char* kIdA = "0a000000-0000-4000-8000-00000000000a";
inline constexpr const char* kIdB = "0b000000-0000-4000-8000-00000000000b";
inline constexpr const char* kIdC = "0c000000-0000-4000-8000-00000000000c";
inline constexpr const char* kIdD = "0d000000-0000-4000-8000-00000000000d";
inline constexpr const char* kIdE = "0e000000-0000-4000-8000-00000000000e";
inline constexpr const char* kFolder1 = "f1000000-0000-4000-8000-0000000000f1";
inline constexpr const char* kFolder2 = "f2000000-0000-4000-8000-0000000000f2";

}  // namespace velmor::testing
