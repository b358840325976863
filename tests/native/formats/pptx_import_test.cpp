// import_pptx through the dispatcher: the page written, its place in the order, and the errors
// in the order they are tested, none of which leaves a page behind.
#include <gtest/gtest.h>

#include "listing/vault_fixture.h"
#include "formats/pptx_import.h"
#include "vault/page_store.h"

namespace velmor {
namespace {

using namespace velmor::testing;

// Imports PowerPoint fixtures into a temporary vault through the import_pptx command and checks
// the answer, the stored page and the order file together. The import helper registers the path as
// the dialog's answer and then makes the call. Successful imports must put the new page ahead of
// the existing one, in the root or in the chosen folder. Failing imports must report the first
// failed check and leave the pages folder empty.
const fs::path kFixtures = fs::path(VELMOR_TEST_FIXTURES) / "pptx";

class ImportPptx : public VaultFixture {
 protected:
  // The file as if the user had picked it in the open dialog.
  CallOutcome import(Json args) {
    // Arguments without a string path skip the registration and reach the command unchanged.
    if (args.contains("path") && args["path"].is_string()) h.choose(PathChoice::OpenFile, args["path"].get<std::string>());
    return h.call("import_pptx", std::move(args));
  }
  // Counts every entry in the pages folder, whatever its name, so a leftover temporary file would
  // be noticed as well.
  std::size_t page_files() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(pages()), fs::directory_iterator()));
  }
};

TEST_F(ImportPptx, WritesThePageAndPutsItFirst) {
  put_page({.id = kIdA, .title = "Existing"});
  // An existing page has to be in the order already; otherwise first and last place could not be
  // told apart.
  put_order(Json{{"root", {kIdA}}, {"folders", Json::object()}});
  auto out = import(Json{{"path", (kFixtures / "deck.pptx").string()}});
  ASSERT_TRUE(out.resolved) << out.value.dump();
  const Json& page = out.value.at("page");
  const std::string id = page.at("id");
  EXPECT_EQ(page.at("title"), "deck");
  EXPECT_EQ(page.at("folderId"), nullptr);
  // An unset layout is left out of the page, whereas an unset folder is present as null.
  EXPECT_FALSE(page.contains("layout"));
  // Compared as text, which agrees with time order only while both stamps use the same fixed-width
  // format.
  EXPECT_GE(page.at("updatedAt").get<std::string>(), page.at("createdAt").get<std::string>());
  const Json& content = page.at("content").at("content");
  EXPECT_EQ(content.at(0), Json::parse(R"({"type":"title","content":[{"type":"text","text":"deck"}]})"));
  EXPECT_EQ(content.at(1).at("type"), "heading");
  EXPECT_EQ(content.at(1).at("content").at(0).at("text"), "Quarterly Review");

  // Reading the page back through its own command shows that the etag and page in the import's
  // answer match what was stored.
  auto read = h.call("read_page", Json{{"id", id}});
  ASSERT_TRUE(read.resolved);
  EXPECT_EQ(read.value.at("etag"), out.value.at("etag"));
  EXPECT_EQ(read.value.at("page"), page);
  EXPECT_EQ(stored_order().at("root"), (Json{id, kIdA}));
  // Node keys in ascending order in the stored file.
  EXPECT_NE(file_text(pages() / (id + ".json")).find("\"attrs\": {\n"), std::string::npos);
}

TEST_F(ImportPptx, IntoAFolderGoesFirstInThatFolder) {
  put_folder(kFolder1, "Decks");
  put_page({.id = kIdA, .title = "Old", .folder_id = kFolder1});
  put_order(Json{{"root", Json::array()}, {"folders", {{kFolder1, {kIdA}}}}});
  auto out = import(Json{{"path", (kFixtures / "empty_deck.pptx").string()}, {"folderId", kFolder1}});
  ASSERT_TRUE(out.resolved) << out.value.dump();
  const std::string id = out.value.at("page").at("id");
  EXPECT_EQ(out.value.at("page").at("folderId"), kFolder1);
  // A deck without slides still gives a page: the document holds only the title, taken from the
  // file name without its extension.
  EXPECT_EQ(out.value.at("page").at("content"),
            Json::parse(R"({"type":"doc","content":[{"type":"title","content":[{"type":"text","text":"empty_deck"}]}]})"));
  EXPECT_EQ(stored_order().at("folders").at(kFolder1), (Json{id, kIdA}));
}

TEST_F(ImportPptx, ErrorsComeInTheirOrderAndWriteNothing) {
  const std::string deck = (kFixtures / "deck.pptx").string();
  const std::string missing = (h.temp.path() / "missing.pptx").string();
  struct Case {
    const char* what;
    bool broken_order;
    Json args;
    std::string code;
    std::string message_start;
  };
  // The early rows are wrong in several ways at once, so the code that comes back tells which
  // check runs first. With a broken order, a bad folder id and a missing file the order is
  // reported; with the order repaired it is the folder id; with a valid but unknown folder, the
  // folder; and only then the file.
  const std::vector<Case> cases = {
      {"order first", true, Json{{"path", missing}, {"folderId", "nope"}}, "OrderUnavailable",
       "Order file unavailable (iCloud sync in progress). Please try again in a moment."},
      {"bad folder id before a missing file", false, Json{{"path", missing}, {"folderId", "nope"}}, "InvalidId",
       "Invalid folder id"},
      {"missing folder before a missing file", false, Json{{"path", missing}, {"folderId", kFolder2}}, "NotFound",
       "Folder not found"},
      {"missing file", false, Json{{"path", missing}}, "NotFound", "PPTX file not found"},
      {"NUL in the path", false, Json{{"path", deck + std::string(1, '\0') + "x"}}, "ImportError", "PPTX file contains a NUL byte"},
      {"a directory", false, Json{{"path", kFixtures.string()}}, "ImportError", "Failed to open PPTX file: Is a directory"},
      {"text named .pptx", false, Json{{"path", (kFixtures / "not_a_zip.pptx").string()}}, "ImportError",
       "Failed to read PPTX as ZIP: "},
      {"zip bomb", false, Json{{"path", (kFixtures / "bomb.pptx").string()}}, "ImportError", "Failed to read ZIP entry "},
      {"doctype", false, Json{{"path", (kFixtures / "doctype.pptx").string()}}, "ImportError",
       "Failed to parse presentation.xml: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The vault is shared by all rows, so the order file is set anew each time. Removing it is not
    // an error in itself: the rows without a broken order get past it to the later checks.
    if (c.broken_order) put_file(order_file(), "{not json");
    else fs::remove(order_file());
    auto out = import(c.args);
    ASSERT_TRUE(out.is_error(c.code)) << out.value.dump();
    // Only the start is compared, because some expected texts stop where the detail of the ZIP or
    // XML failure begins.
    EXPECT_TRUE(out.value.at("message").get<std::string>().starts_with(c.message_start)) << out.value.dump();
    EXPECT_EQ(out.value.at("details"), nullptr);
    EXPECT_EQ(page_files(), 0u);
  }
}

TEST(PptxPageTitle, IsTheStemOrImported) {
  // Only the last extension goes, so "minutes.final.pptx" keeps "minutes.final", and a leading dot
  // does not start an extension, so ".pptx" stays whole. "/x/" has no file name, and the standard
  // stem of "/x/.." would be "..", so both fall back to "Imported".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/x/minutes.final.pptx", "minutes.final"}, {"/x/.pptx", ".pptx"}, {"deck", "deck"},
      {"/x/", "Imported"}, {"/x/..", "Imported"}, {"/x/Ünïcode deck.pptx", "Ünïcode deck"},
  };
  for (const auto& [path, title] : cases) EXPECT_EQ(pptx_page_title(path), title) << path;
}

}  // namespace
}  // namespace velmor
