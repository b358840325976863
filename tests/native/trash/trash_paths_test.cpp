/*
 * Checks how paths in the trash are built from ids, which files count as tombstones of a folder,
 * and which one is preferred when there are several. The listing and the choice are tested apart:
 * the listing against files in the vault, the choice against a hand-made list of paths. Both take
 * their input directly, so no command is called.
 */
#include <gtest/gtest.h>

#include "order/trash_paths.h"
#include "trash_harness.h"

namespace velmor {
namespace {

using namespace velmor::trash_testing;

const std::string F = kFolderF, G = kFolderG;

// Keeps the order of the paths, so comparisons on the result also check how the listing is sorted.
std::vector<std::string> names(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.filename().string());
  return out;
}

TEST(TrashPaths, IdsAreCheckedAndKeptAsWritten) {
  TrashHarness h;
  auto bad = trash_page_path(h.root, "abc");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "Invalid page id");
  // An id in capitals is accepted and must not be lowercased, or the path would miss a file stored
  // under that spelling on a case-sensitive file system.
  const std::string upper = "0A7F5C2E-1B3D-4E8F-9A6B-1C2D3E4F5A6B";
  EXPECT_EQ(trash_page_path(h.root, upper).value(), trash_dir(h.root) / (upper + ".json"));
  EXPECT_EQ(trash_folder_path(h.root, "abc").error().message, "Invalid folder id");
}

// Of the files added here, copy.JSON and copy.txt fall out by extension, which is matched with
// case, other.json by the id inside, and broken.json because it cannot be parsed, which is logged
// but does not fail the listing.
TEST(TrashPaths, TombstonesAreFoundByNameOrByTheIdInside) {
  TrashHarness h;
  write_text(trash_folders_dir(h.root) / (F + ".json"), "not json");  // canonical: listed unread
  h.tombstone(F, "Work", "copy.json");
  h.tombstone(F, "Work", "b.json");
  h.tombstone(F, "Work", "copy.JSON");
  h.tombstone(F, "Work", "copy.txt");
  h.tombstone(G, "Other", "other.json");
  write_text(trash_folders_dir(h.root) / "broken.json", "{");
  ::testing::internal::CaptureStderr();
  auto listed = list_trashed_folder_tombstone_paths(h.root, F);
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(names(*listed), (std::vector<std::string>{F + ".json", "b.json", "copy.json"}));
  EXPECT_NE(log.find("[vault] Skipping invalid folder JSON at"), std::string::npos) << log;
}

TEST(TrashPaths, ListingFailures) {
  TrashHarness h;
  // A directory with a .json name cannot be read as a file. That fails the whole listing, whereas
  // a file with bad JSON is skipped.
  fs::create_directory(trash_folders_dir(h.root) / "x.json");
  auto dir_entry = list_trashed_folder_tombstone_paths(h.root, F);
  ASSERT_FALSE(dir_entry.ok());
  EXPECT_TRUE(dir_entry.error().message.starts_with("Failed to read trashed folder: "));
  fs::remove_all(trash_folders_dir(h.root));
  auto missing = list_trashed_folder_tombstone_paths(h.root, F);
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().message.starts_with("Failed to read trash folders directory: "));
}

struct PreferenceCase {
  const char* name;
  std::vector<std::pair<std::string, std::optional<std::int64_t>>> files;  // none: no readable time
  std::optional<std::string> preferred;
};

class TombstonePreference : public ::testing::TestWithParam<PreferenceCase> {};

TEST_P(TombstonePreference, PicksTheCanonicalThenTheNewest) {
  const PreferenceCase& c = GetParam();
  TrashHarness h;
  std::vector<fs::path> paths;
  for (const auto& [name, millis] : c.files) {
    fs::path p = trash_folders_dir(h.root) / name;
    if (millis) {
      h.tombstone(F, "Work", name);
      set_mtime_millis(p, *millis);
    }
    // A path without a readable time is one that does not exist.
    paths.push_back(p);
  }
  // The paths go in as the case lists them, unsorted, so the later name in a tie is also the last
  // element.
  auto chosen = preferred_trashed_folder_tombstone_path(paths, F);
  if (!c.preferred) {
    EXPECT_FALSE(chosen.has_value());
  } else {
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->filename().string(), *c.preferred);
  }
}

// In milliseconds_count both times fall in second 5, so comparing whole seconds would tie and pick
// b.json; a.json wins by one millisecond. In canonical_wins_over_newer the name decides, although
// 1000 is older than 9000.
INSTANTIATE_TEST_SUITE_P(
    Trash, TombstonePreference,
    ::testing::Values(
        PreferenceCase{"empty_list", {}, std::nullopt},
        PreferenceCase{"canonical_wins_over_newer", {{F + ".json", 1000}, {"z.json", 9000}}, F + ".json"},
        PreferenceCase{"newest_copy", {{"a.json", 5000}, {"b.json", 3000}}, "a.json"},
        PreferenceCase{"tie_goes_to_the_later_name", {{"a.json", 5000}, {"b.json", 5000}}, "b.json"},
        PreferenceCase{"milliseconds_count", {{"a.json", 5001}, {"b.json", 5000}}, "a.json"},
        PreferenceCase{"unreadable_time_never_beats_a_readable_one", {{"a.json", 1000}, {"b.json", std::nullopt}}, "a.json"},
        PreferenceCase{"unreadable_first_then_readable", {{"a.json", std::nullopt}, {"b.json", 1000}}, "b.json"},
        PreferenceCase{"no_time_readable_takes_the_last", {{"a.json", std::nullopt}, {"b.json", std::nullopt}}, "b.json"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velmor
