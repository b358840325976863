// create_page and delete_page: the new page, its title, its place in the order, and refusals.
#include <gtest/gtest.h>

#include "listing/vault_fixture.h"
#include "vault/page_store.h"

namespace velmor {
namespace {

using namespace velmor::testing;

// Calls create_page through the fixture's harness, which keeps its files in the vault that the
// put_ helpers fill.
class CreatePage : public VaultFixture {
 protected:
  CallOutcome create(Json args) { return h.call("create_page", std::move(args)); }
  std::string created_title(Json args) {
    auto out = create(std::move(args));
    // ASSERT_TRUE cannot stand here because it returns without a value. A failed call is therefore
    // recorded and yields an empty title, so the caller's comparison fails as well.
    EXPECT_TRUE(out.resolved) << out.value.dump();
    return out.resolved ? out.value.at("page").at("title").get<std::string>() : std::string();
  }
  std::size_t page_files() const {
    // Counts directory entries of whatever name, so a temporary file left behind by a refused call
    // would be noticed too. It throws if the pages directory does not exist.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(pages()), fs::directory_iterator()));
  }
};

TEST_F(CreatePage, WritesTheInitialPageAndAnswersItWithItsTag) {
  auto out = create(Json{{"title", "  My page  "}});
  ASSERT_TRUE(out.resolved) << out.value.dump();
  const Json& page = out.value.at("page");
  const std::string id = page.at("id");
  EXPECT_EQ(page.at("title"), "  My page  ");  // kept untrimmed
  EXPECT_EQ(page.at("schemaVersion"), 1);
  EXPECT_EQ(page.at("folderId"), nullptr);
  EXPECT_FALSE(page.contains("layout"));
  EXPECT_EQ(page.at("content"), Json::parse(R"({"type":"doc","content":[{"type":"title"},{"type":"paragraph"}]})"));
  // The stamps are compared as text, which gives time order as long as both use the same
  // fixed-width format.
  EXPECT_GE(page.at("updatedAt").get<std::string>(), page.at("createdAt").get<std::string>());
  ASSERT_EQ(id.size(), 36u);
  // In the 8-4-4-4-12 layout of a UUID, index 14 opens the third group and holds the version; 4
  // means a random one.
  EXPECT_EQ(id[14], '4');

  const std::string text = file_text(pages() / (id + ".json"));
  // The stored file is pretty-printed with sorted keys, so the inner "content" stands before
  // "type".
  EXPECT_NE(text.find("\"content\": {\n    \"content\": [\n      {\n        \"type\": \"title\"\n      },"), std::string::npos)
      << text;
  auto read = h.call("read_page", Json{{"id", id}});
  ASSERT_TRUE(read.resolved);
  // The tag answered on creation has to match the one read_page gives for the stored file, so a
  // caller can go on with it without reading the page first.
  EXPECT_EQ(read.value.at("etag"), out.value.at("etag"));
  EXPECT_EQ(read.value.at("page"), page);
}

TEST_F(CreatePage, BlankTitlesTakeTheFolderFirstFreeUntitledName) {
  put_folder(kFolder1, "Work");
  put_page({.id = kIdA, .title = "Untitled", .folder_id = kFolder1});
  put_page({.id = kIdB, .title = "Untitled (1)", .folder_id = kFolder1});
  put_page({.id = kIdC, .title = "Untitled (2)"});  // top level: does not count for the folder
  // The last entry is a no-break space and an ideographic space, so blank covers Unicode white
  // space and not just ASCII.
  for (const char* blank : {"", "   ", "\t\n\r", "\u00a0\u3000"}) {
    SCOPED_TRACE(blank);
    auto out = create(Json{{"title", blank}, {"folderId", kFolder1}});
    ASSERT_TRUE(out.resolved) << out.value.dump();
    EXPECT_EQ(out.value.at("page").at("title"), "Untitled (2)");
    EXPECT_EQ(out.value.at("page").at("folderId"), kFolder1);
    // Deleting the page frees "Untitled (2)" for the next pass; without this the second blank
    // title would get "Untitled (3)".
    ASSERT_TRUE(h.call("delete_page", Json{{"id", out.value.at("page").at("id")}}).resolved);
  }
  // The top level sees only its own pages; folder pages do not count.
  EXPECT_EQ(created_title(Json{{"title", ""}}), "Untitled");
  // A null folderId means the top level, just like an absent one. The page created by the previous
  // call holds "Untitled" there, so this one becomes "Untitled (1)".
  EXPECT_EQ(created_title(Json{{"title", ""}, {"folderId", nullptr}}), "Untitled (1)");
  // A title given as "Untitled" is kept even when taken.
  EXPECT_EQ(created_title(Json{{"title", "Untitled"}, {"folderId", kFolder1}}), "Untitled");
}

TEST_F(CreatePage, PutsTheNewIdFirstInItsOrderList) {
  put_folder(kFolder1, "Work");
  put_page({.id = kIdA, .title = "a"});
  put_page({.id = kIdB, .title = "b", .folder_id = kFolder1});
  put_order({{"root", {kIdA}}, {"folders", {{kFolder1, {kIdB}}}}});

  auto top = create(Json{{"title", "top"}});
  ASSERT_TRUE(top.resolved);
  const std::string top_id = top.value.at("page").at("id");
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  // Json{top_id, kIdA} is an array of two strings, so this checks the order as well as the
  // content.
  EXPECT_EQ(stored_order().at("root"), (Json{top_id, kIdA}));

  auto inside = create(Json{{"title", "inside"}, {"folderId", kFolder1}});
  ASSERT_TRUE(inside.resolved);
  const std::string inside_id = inside.value.at("page").at("id");
  Json order = stored_order();
  // Creating a page in a folder must leave the top-level list as it was.
  EXPECT_EQ(order.at("root"), (Json{top_id, kIdA}));
  EXPECT_EQ(order.at("folders").at(kFolder1), (Json{inside_id, kIdB}));
}

TEST_F(CreatePage, CreatesTheOrderFileWhenThereIsNone) {
  // Guards the premise: if the fixture ever wrote an order file itself, this test would no longer
  // cover the first creation.
  ASSERT_FALSE(fs::exists(order_file()));
  put_folder(kFolder2, "Empty");
  auto out = create(Json{{"title", "first"}, {"folderId", kFolder2}});
  ASSERT_TRUE(out.resolved) << out.value.dump();
  Json order = stored_order();
  // The new file gets an empty root list even though the page went into a folder.
  EXPECT_EQ(order.at("root"), Json::array());
  EXPECT_EQ(order.at("folders").at(kFolder2), Json::array({out.value.at("page").at("id")}));
}

TEST_F(CreatePage, RefusesWithoutWritingAnything) {
  struct Case {
    const char* name;
    std::string order_bytes;  // empty: no order file
    Json args;
    const char* code;
    const char* message;
  } cases[] = {
      {"empty order file", "\n", Json{{"title", "x"}}, "OrderUnavailable",
       "Order file unavailable (iCloud sync in progress). Please try again in a moment."},
      {"invalid order JSON", "{\"root\": [", Json{{"title", "x"}}, "OrderUnavailable",
       "Order file unavailable (iCloud sync in progress). Please try again in a moment."},
      {"folder id not a UUID", "", Json{{"title", "x"}, {"folderId", "work"}}, "InvalidId", "Invalid folder id"},
      {"folder without a file", "", Json{{"title", "x"}, {"folderId", kFolder2}}, "NotFound", "Folder not found"},
  };
  // The cases share one vault, so each pass first clears the order file of the one before. The
  // removal takes an error code because the file is often absent, and nothing here depends on its
  // result.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove(order_file(), ec);
    if (!c.order_bytes.empty()) put_file(order_file(), c.order_bytes);
    auto out = create(c.args);
    EXPECT_TRUE(out.is_error(c.code)) << out.value.dump();
    EXPECT_EQ(out.message(), c.message);
    // The order file has to be judged before the page is written; in the reverse order an
    // unreadable one would leave a page file behind and the count would be 1.
    EXPECT_EQ(page_files(), 0u);
    if (c.order_bytes.empty()) EXPECT_FALSE(fs::exists(order_file()));
    else EXPECT_EQ(file_text(order_file()), c.order_bytes);
  }
}

TEST_F(CreatePage, RejectsMissingTitleBeforeTheHandler) {
  // A null folderId is accepted elsewhere in these tests, so the absent title alone causes the
  // rejection.
  auto out = create(Json{{"folderId", nullptr}});
  EXPECT_TRUE(out.is_plain_rejection()) << out.value.dump();
  EXPECT_EQ(page_files(), 0u);
}

using DeletePage = VaultFixture;

TEST_F(DeletePage, RemovesTheFileAndItsOrderEntryOnce) {
  put_page({.id = kIdA, .title = "a"});
  put_page({.id = kIdB, .title = "b"});
  put_order({{"root", {kIdB, kIdA}}, {"folders", Json::object()}});
  // A saved version is planted by hand to show that deleting the page does not reach into its
  // history.
  const fs::path versions = h.data_dir / "versions" / kIdA;
  fs::create_directories(versions);
  put_file(versions / "1700000000000.json", "{}");

  auto first = h.call("delete_page", Json{{"id", kIdA}});
  ASSERT_TRUE(first.resolved) << first.value.dump();
  EXPECT_EQ(first.value, nullptr);
  EXPECT_FALSE(fs::exists(pages() / (std::string(kIdA) + ".json")));
  // Json{kIdB} is an array holding one string, not the string itself. The entry of the other page
  // has to survive.
  EXPECT_EQ(stored_order().at("root"), (Json{kIdB}));
  EXPECT_TRUE(fs::exists(versions / "1700000000000.json"));  // versions are left alone
  // The file is removed outright and not moved to the trash folder.
  EXPECT_FALSE(fs::exists(root / ".app" / "trash" / (std::string(kIdA) + ".json")));

  // Deleting is not silently repeatable: once the file is gone, the same id is answered with
  // NotFound.
  auto second = h.call("delete_page", Json{{"id", kIdA}});
  EXPECT_TRUE(second.is_error("NotFound"));
  EXPECT_EQ(second.message(), "Note not found");
  // The failed removal withdrew its recent-write record.
  EXPECT_FALSE(h.state->recent_vault_writes.lock()->contains(pages() / (std::string(kIdA) + ".json")));
}

TEST_F(DeletePage, RefusesInvalidIdsAndUnremovableEntries) {
  auto invalid = h.call("delete_page", Json{{"id", "not-a-uuid"}});
  EXPECT_TRUE(invalid.is_error("InvalidId"));
  EXPECT_EQ(invalid.message(), "Invalid page id");

  const fs::path dir = pages() / (std::string(kIdC) + ".json");
  // A directory under the page's file name makes an entry that exists but is not a file.
  // std::filesystem::remove would delete an empty directory, so this case holds only while the
  // store removes pages in a way that refuses directories.
  fs::create_directory(dir);
  auto out = h.call("delete_page", Json{{"id", kIdC}});
  EXPECT_TRUE(out.is_error("IoError")) << out.value.dump();
  EXPECT_TRUE(out.message().starts_with("Failed to delete page: ")) << out.message();
  EXPECT_TRUE(fs::exists(dir));
  // A record left behind would claim a write that never took place. The temporary returned by
  // lock() lives until the end of this statement, so the lookup runs under the lock.
  EXPECT_FALSE(h.state->recent_vault_writes.lock()->contains(dir));
}

}  // namespace
}  // namespace velmor
