/*
 * Exercises the helpers that list a vault's files, copy one file atomically, compare modification
 * times and recognise note file names. The listing and copy tests build real files in a temporary
 * directory and judge the result by what is on disk afterwards: bytes, time, permissions and
 * leftover names. Results that can fail come back either as a status or as a variant, so a test
 * checks or picks the alternative it expects. The file name test works on strings alone.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "sync/vault_files.h"
#include "sync_fixture.h"

namespace velmor {
namespace {

using testing::kPageA;
using testing::kPageB;

// The symlink under velmor_pages and the file under .app/assets/meta are left out, yet the
// symlinked .app/page-order.json is listed. The exact vector also fixes the sequence: pages,
// trash, blobs, then the order files.
TEST(VaultFiles, ListsWhatASwitchCopiesInItsOrder) {
  testing::TempDir dir;
  const fs::path root = dir.path();
  ASSERT_TRUE(ensure_vault_layout(root).ok());
  testing::write_text(root / "velmor_pages" / (std::string(kPageA) + ".json"), "{}");
  fs::create_directories(root / "velmor_pages/sub");
  testing::write_text(root / "velmor_pages/sub/x.json", "{}");
  fs::create_symlink(root / "velmor_pages" / (std::string(kPageA) + ".json"), root / "velmor_pages/link.json");
  testing::write_text(root / ".app/trash/t.json", "{}");
  testing::write_text(root / ".app/assets/blobs/ab", "x");
  testing::write_text(root / ".app/assets/meta/ab.json", "{}");
  testing::write_text(root / ".app/trash-order.json", "[]");
  fs::create_symlink(root / ".app/trash-order.json", root / ".app/page-order.json");
  auto listed = collect_vault_files(root);
  ASSERT_TRUE(std::holds_alternative<VaultFileList>(listed));
  std::vector<std::string> rels;
  for (const auto& [rel, abs] : std::get<VaultFileList>(listed)) rels.push_back(rel.string());
  EXPECT_EQ(rels, (std::vector<std::string>{"velmor_pages/" + std::string(kPageA) + ".json", "velmor_pages/sub/x.json",
                                            ".app/trash/t.json", ".app/assets/blobs/ab", ".app/page-order.json",
                                            ".app/trash-order.json"}));
  // Only 2 of the 6 listed entries count as notes, so the count is not simply the size of the
  // list.
  EXPECT_EQ(vault_note_count(std::get<VaultFileList>(listed)), 2u);
}

TEST(VaultFiles, CopyAtomicKeepsTimesAndLeavesNothingBehindOnFailure) {
  testing::TempDir dir;
  fs::path source = dir.path() / "src.json";
  testing::write_text(source, "bytes");
  ::chmod(source.c_str(), 0640);
  // This has to follow the write, which would itself set the time to now.
  testing::set_mtime(source, std::chrono::seconds(1700000000));
  fs::path destination = dir.path() / "a/b/c.json";
  ASSERT_TRUE(copy_file_atomic(source, destination).ok());
  EXPECT_EQ(testing::read_text(destination), "bytes");
  // Seconds become milliseconds: 1700000000 * 1000.
  EXPECT_EQ(path_mtime_millis(destination), 1700000000000);
  EXPECT_EQ(fs::status(destination).permissions() & fs::perms::all, fs::perms(0640));
  auto newer = file_is_newer(source, destination);
  EXPECT_EQ(std::get<bool>(newer), false) << "equal times are not newer";

  // With no source to read, the copy must fail and leave neither d.json nor a temporary file
  // beside c.json.
  auto failed = copy_file_atomic(dir.path() / "missing", dir.path() / "a/b/d.json");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code, "IoError");
  EXPECT_TRUE(failed.error().message.starts_with("Failed to copy ")) << failed.error().message;
  EXPECT_EQ(testing::names_in(dir.path() / "a/b"), std::vector<std::string>{"c.json"});

  // On failure the variant holds the message string instead of a bool.
  auto missing = file_is_newer(dir.path() / "missing", source);
  EXPECT_EQ(std::get<std::string>(missing),
            "Failed to read modified time for " + (dir.path() / "missing").string() + ": No such file or directory (os error 2)");
}

TEST(VaultFiles, CopyAtomicTakesAFreeNameOrReplacesATakenOne) {
  testing::TempDir dir;
  fs::path source = dir.path() / "src.json";
  testing::write_text(source, "new bytes");
  ::chmod(source.c_str(), 0604);
  testing::set_mtime(source, std::chrono::seconds(1600000000));
  fs::path out = dir.path() / "out";
  // A file cannot be renamed over a directory, so this name makes the copy fail at its last step.
  fs::create_directories(out / "folder.json");
  // The old text is longer, so an overwrite that did not truncate would leave a visible tail.
  testing::write_text(out / "taken.json", "old bytes, longer than the new ones");
  struct Case {
    const char* name;
    bool ok;
    const char* message_start;
  };
  const Case cases[] = {
      {"free.json", true, ""},
      {"taken.json", true, ""},
      {"folder.json", false, "Failed to finalize copy "},
  };
  // All cases share one directory, which lets the name check after the loop cover successes and
  // the failure together.
  for (const Case& c : cases) {
    auto copied = copy_file_atomic(source, out / c.name);
    ASSERT_EQ(copied.ok(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(testing::read_text(out / c.name), "new bytes") << c.name;
      EXPECT_EQ(path_mtime_millis(out / c.name), 1600000000000) << c.name;
      EXPECT_EQ(fs::status(out / c.name).permissions() & fs::perms::all, fs::perms(0604)) << c.name;
    } else {
      EXPECT_TRUE(copied.error().message.starts_with(c.message_start)) << copied.error().message;
    }
  }
  EXPECT_EQ(testing::names_in(out), (std::vector<std::string>{"folder.json", "free.json", "taken.json"}))
      << "no temporary file stays behind";
  // The directory in the way must survive and must not receive the copy inside it.
  EXPECT_TRUE(fs::is_empty(out / "folder.json"));
}

TEST(VaultFiles, StandardNoteNames) {
  // Upper case hex without hyphens, braces and the urn:uuid: prefix are accepted. The extension is
  // case sensitive, and a suffix such as " 2" or an empty stem is refused.
  for (auto [name, ok] : std::vector<std::pair<std::string, bool>>{
           {std::string(kPageA) + ".json", true},
           {"0A7F5C2E1B3D4E8F9A6B1C2D3E4F5A6B.json", true},
           {"{" + std::string(kPageB) + "}.json", true},
           {"urn:uuid:" + std::string(kPageB) + ".json", true},
           {std::string(kPageA) + ".JSON", false},
           {std::string(kPageA) + " 2.json", false},
           {".json", false}})
    EXPECT_EQ(is_standard_note_filename(name), ok) << name;
}

}  // namespace
}  // namespace velmor
