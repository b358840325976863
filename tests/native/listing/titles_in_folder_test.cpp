// titles_in_folder: the stored titles of one folder's active pages.
#include <gtest/gtest.h>

#include "listing/vault_fixture.h"
#include "vault/page_titles.h"

namespace velmor {
namespace {

using namespace velmor::testing;

using TitlesInFolder = VaultFixture;

TEST_F(TitlesInFolder, CollectsStoredTitlesOfMatchingPages) {
  put_page({.id = kIdA, .title = "top"});
  put_page({.id = kIdB, .title = "in folder", .folder_id = kFolder1});
  put_page({.id = kIdC, .title = "other folder", .folder_id = kFolder2});
  // A name that is no id still counts here, unlike in list_pages: a title is taken whatever its
  // file is called, as long as the extension is .json.
  put_page({.id = "x", .title = "not uuid named", .folder_id = kFolder1}, "notes.json");
  put_page({.id = kIdD, .title = "capitals", .folder_id = kFolder1}, std::string(kIdD) + ".JSON");
  // The stored title counts, not the document's title text.
  put_page({.id = kIdE, .title = "stored", .folder_id = kFolder1, .content = document("document title")});
  // An unfinished array: the file is logged and skipped, and the titles of the other pages are
  // still collected.
  put_file(pages() / "broken.json", "[");
  put_file(root / ".app" / "trash" / "trashed.json", "{}");

  ::testing::internal::CaptureStderr();
  auto in_folder = titles_in_folder(root, std::string(kFolder1));
  // No folder means the top level, not every folder, so "top" is the only title expected.
  auto top = titles_in_folder(root, std::nullopt);
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(in_folder.ok());
  ASSERT_TRUE(top.ok());
  // "capitals" is missing because of its .JSON extension, and "document title" because the content
  // is not consulted.
  EXPECT_EQ(*in_folder, (TitleSet{"in folder", "not uuid named", "stored"}));
  EXPECT_EQ(*top, (TitleSet{"top"}));
  EXPECT_NE(log.find("[vault] Skipping invalid page JSON at " + (pages() / "broken.json").string() + ": "),
            std::string::npos)
      << log;
}

TEST_F(TitlesInFolder, AnUnreadableJsonEntryEndsIt) {
  // An entry that cannot be read ends the collection with an error, while one that merely does not
  // parse is skipped.
  fs::create_directory(pages() / "dir.json");
  auto titles = titles_in_folder(root, std::nullopt);
  ASSERT_FALSE(titles.ok());
  EXPECT_EQ(titles.error().code, "IoError");
  EXPECT_TRUE(titles.error().message.starts_with("Failed to read page: ")) << titles.error().message;
  // Page creation with a blank title reports the same error.
  auto out = h.call("create_page", Json{{"title", ""}});
  EXPECT_TRUE(out.is_error("IoError"));
}

}  // namespace
}  // namespace velmor
