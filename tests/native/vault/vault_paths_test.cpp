/*
 * Checks the rules for ids and paths that page and folder storage builds on. Ids are accepted or
 * refused by their text, then used unchanged as file names, and read back from such names, all
 * without touching the disk. The directory tests do need one: they change a temporary tree between
 * calls and look at which pages directory is picked and which directories the layout makes. A few
 * tests put files or links in the way to see where the layout stops or what is passed over.
 */
#include <gtest/gtest.h>

#include "support/fake_app.h"
#include "vault/ids.h"
#include "vault/vault_paths.h"
#include "vault_test_util.h"

namespace velmor {
namespace {

using testing::TempDir;

TEST(VaultIds, AcceptsTheFourUuidFormsInEitherCase) {
  struct Case {
    const char* text;
    bool accepted;
  };
  // Hex digits may be in either case, but "urn:uuid:" must be lower case and braces go only around
  // the dashed form. The length is exact, so one digit more or less, or a trailing space, is
  // refused. As ids go into paths unchanged, this check is also what keeps "../" out of them.
  const Case cases[] = {
      {"0a7f5c2e-1b3d-4e8f-9a6b-1c2d3e4f5a6b", true},
      {"0A7F5C2E-1B3D-4E8F-9A6B-1C2D3E4F5A6B", true},
      {"0a7f5c2e1b3d4e8f9a6b1c2d3e4f5a6b", true},
      {"{0a7f5c2e-1b3d-4e8f-9a6b-1c2d3e4f5a6b}", true},
      {"urn:uuid:0a7f5c2e-1b3d-4e8f-9a6b-1c2d3e4f5a6b", true},
      {"00000000-0000-0000-0000-000000000000", true},  // nil, any version
      {"URN:UUID:0a7f5c2e-1b3d-4e8f-9a6b-1c2d3e4f5a6b", false},
      {"{0a7f5c2e1b3d4e8f9a6b1c2d3e4f5a6b}", false},
      {"0a7f5c2e-1b3d-4e8f-9a6b-1c2d3e4f5a6", false},
      {"0a7f5c2e-1b3d-4e8f-9a6b-1c2d3e4f5a6bb", false},
      {"0a7f5c2e_1b3d-4e8f-9a6b-1c2d3e4f5a6b", false},
      {"0a7f5c2e-1b3d-4e8f-9a6b-1c2d3e4f5a6g", false},
      {"0a7f5c2e-1b3d-4e8f-9a6b-1c2d3e4f5a6b ", false},
      {"../../etc/passwd", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_accepted_uuid_text(c.text), c.accepted) << c.text;
}

TEST(VaultIds, GeneratesLowerCaseVersion4Uuids) {
  std::string a = new_uuid_v4(), b = new_uuid_v4();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 36u);
  // In the dashed form position 14 starts the third group (8 + 1 + 4 + 1) and holds the version;
  // position 19 starts the fourth and holds the variant.
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
  for (char c : a) EXPECT_FALSE(c >= 'A' && c <= 'Z');
  EXPECT_TRUE(is_accepted_uuid_text(a));
}

TEST(VaultIds, IdFileNamesFollowTheNameOnly) {
  struct Case {
    const char* name;
    std::optional<std::string> id;
  };
  const std::string id = testing::kPageA;
  // The id comes back as the file spells it, with its case and braces, not in a normal form. The
  // ending must be exactly ".json", which passes over temporary files and copies such as "...
  // 2.json".
  const Case cases[] = {
      {"0a7f5c2e-1b3d-4e8f-9a6b-1c2d3e4f5a6b.json", id},
      {"0A7F5C2E-1B3D-4E8F-9A6B-1C2D3E4F5A6B.json", "0A7F5C2E-1B3D-4E8F-9A6B-1C2D3E4F5A6B"},
      {"{0a7f5c2e-1b3d-4e8f-9a6b-1c2d3e4f5a6b}.json", "{0a7f5c2e-1b3d-4e8f-9a6b-1c2d3e4f5a6b}"},
      {"0a7f5c2e-1b3d-4e8f-9a6b-1c2d3e4f5a6b.JSON", std::nullopt},
      {"0a7f5c2e-1b3d-4e8f-9a6b-1c2d3e4f5a6b.json.tmp-1b8e6d3f-2c4e-4f90-8b7c-2d3e4f5a6b7c", std::nullopt},
      {"0a7f5c2e-1b3d-4e8f-9a6b-1c2d3e4f5a6b 2.json", std::nullopt},
      {"0a7f5c2e-1b3d-4e8f-9a6b-1c2d3e4f5a6b.txt", std::nullopt},
      {".json", std::nullopt},
      {"notes.json", std::nullopt},
  };
  // The directory need not exist: the answer comes from the name alone.
  for (const Case& c : cases) EXPECT_EQ(uuid_json_file_id_from_path(fs::path("/v/velmor_pages") / c.name), c.id) << c.name;
}

TEST(VaultPaths, PageAndFolderPathsUseTheIdVerbatim) {
  fs::path root = "/v";
  // Lower-casing the id would point at a different file on a case-sensitive file system.
  EXPECT_EQ(*page_path(root, "0A7F5C2E-1B3D-4E8F-9A6B-1C2D3E4F5A6B"),
            fs::path("/v/velmor_pages/0A7F5C2E-1B3D-4E8F-9A6B-1C2D3E4F5A6B.json"));
  EXPECT_EQ(*page_path(root, "urn:uuid:0a7f5c2e-1b3d-4e8f-9a6b-1c2d3e4f5a6b"),
            fs::path("/v/velmor_pages/urn:uuid:0a7f5c2e-1b3d-4e8f-9a6b-1c2d3e4f5a6b.json"));
  EXPECT_EQ(*folder_path(root, testing::kFolderF), fs::path("/v/.app/folders") / (std::string(testing::kFolderF) + ".json"));
  // Pages and folders refuse the same ids and differ only in the message.
  for (const char* bad : {"", "x", "../x"}) {
    auto p = page_path(root, bad);
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(p.error().code, "InvalidId");
    EXPECT_EQ(p.error().message, "Invalid page id");
    EXPECT_TRUE(p.error().details.is_null());
    EXPECT_EQ(folder_path(root, bad).error().message, "Invalid folder id");
  }
}

TEST(VaultPaths, PagesDirectoryIsDecidedOnEveryCall) {
  TempDir t;
  fs::path root = t.path();
  // With neither directory on disk, the newer name is the answer.
  EXPECT_EQ(pages_dir(root), root / "velmor_pages");
  fs::create_directory(root / "pages");
  EXPECT_EQ(pages_dir(root), root / "pages");
  // A dangling link counts as absent; a link to a directory counts.
  fs::create_symlink(root / "nowhere", root / "velmor_pages");
  EXPECT_EQ(pages_dir(root), root / "pages");
  // The link has to go first, because a directory cannot be created under a name that a dangling
  // link holds.
  fs::remove(root / "velmor_pages");
  fs::create_directory(root / "velmor_pages");
  // Both directories exist now, and velmor_pages wins over pages.
  EXPECT_EQ(pages_dir(root), root / "velmor_pages");
}

TEST(VaultLayout, CreatesTheTenDirectories) {
  TempDir t;
  // The root itself does not exist yet, so the layout has to create it as well.
  fs::path root = t.path() / "v";
  ASSERT_TRUE(ensure_vault_layout(root).ok());
  for (const char* dir : {".app", "velmor_pages", ".app/trash", ".app/folders", ".app/trash_folders", ".app/assets",
                          ".app/assets/blobs", ".app/assets/meta", ".app/assets/orphans", ".app/assets/derived/editor"})
    EXPECT_TRUE(fs::is_directory(root / dir)) << dir;
  // The layout makes directories only; order files come from elsewhere.
  EXPECT_FALSE(fs::exists(root / ".app/page-order.json"));
  EXPECT_TRUE(ensure_vault_layout(root).ok()) << "a second layout changes nothing";
}

TEST(VaultLayout, KeepsAnOlderPagesDirectory) {
  TempDir t;
  fs::create_directory(t.path() / "pages");
  ASSERT_TRUE(ensure_vault_layout(t.path()).ok());
  // A new, empty velmor_pages would take precedence over "pages", and the existing pages would
  // drop out of sight.
  EXPECT_FALSE(fs::exists(t.path() / "velmor_pages"));
}

TEST(VaultLayout, StopsAtTheFirstDirectoryThatCannotBeMade) {
  struct Case {
    const char* file_in_the_way;
    const char* message;
    std::vector<const char*> absent;
  };
  // Each case puts a file where a directory is needed, and "absent" names a directory from a later
  // step, which shows that the run stopped. The last case differs: the file is the parent of the
  // directory to be made, so the system reports "Not a directory" (20) instead of "File exists"
  // (17).
  const Case cases[] = {
      {".app", "Failed to create app directory: File exists (os error 17)", {"velmor_pages"}},
      {"velmor_pages", "Failed to create pages directory: File exists (os error 17)", {".app/trash"}},
      {".app/trash_folders", "Failed to create trashed folders directory: File exists (os error 17)", {".app/assets"}},
      {".app/assets/derived", "Failed to create derived editor assets directory: Not a directory (os error 20)", {}},
  };
  for (const Case& c : cases) {
    TempDir t;
    fs::create_directories((t.path() / c.file_in_the_way).parent_path());
    testing::write_text(t.path() / c.file_in_the_way, "x");
    auto laid_out = ensure_vault_layout(t.path());
    ASSERT_FALSE(laid_out.ok()) << c.file_in_the_way;
    EXPECT_EQ(laid_out.error().code, "IoError");
    EXPECT_EQ(laid_out.error().message, c.message);
    for (const char* dir : c.absent) EXPECT_FALSE(fs::exists(t.path() / dir)) << dir;
  }
}

}  // namespace
}  // namespace velmor
