/*
 * Exercises page history from file names up to the commands. Snapshots land in versions/<page id>,
 * one file each, and a number at the start of the name gives the version's time. The store tests
 * call the snapshot function on a bare temporary directory, while the command tests go through
 * VersionHarness, where pages lie in the vault and versions in the app's data directory. Tests
 * seed files with chosen ages, run one action and compare what is left on disk, because a snapshot
 * reports nothing itself.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fmt/format.h>
#include <regex>
#include <sys/stat.h>

#include "shell/time_util.h"
#include "support/fake_app.h"
#include "vault/atomic_write.h"
#include "vault/ids.h"
#include "vault/page_versions.h"
#include "vault/vault_paths.h"
#include "vault_test_util.h"

namespace velmor {
namespace {

using testing::CallOutcome;
using testing::kPageA;
using testing::names_in;
using testing::read_text;
using testing::sample_page;
using testing::TempDir;

constexpr std::int64_t kDay = 24LL * 60 * 60 * 1000;

// Builds a name of the shape a snapshot gets; the fresh UUID keeps two versions with the same
// millisecond apart.
std::string version_name(std::int64_t millis) { return fmt::format("{}-{}.json", millis, new_uuid_v4()); }

void set_mtime_seconds(const fs::path& file, std::int64_t seconds) {
  // utimensat takes the access time first and the modification time second; both get the same
  // whole second here.
  struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST(VaultVersionNames, LeadingNumberIsTheVersionTime) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> millis;
  };
  // The number ends at the first dash, may carry a plus sign and must fit a signed 64-bit integer:
  // 9223372036854775807 is the largest that does, and one more yields no time. "-5-x.json" has
  // nothing before its first dash, so it is no negative time but no time at all.
  const Case cases[] = {
      {"1714557600123-0a7f5c2e-1b3d-4e8f-9a6b-1c2d3e4f5a6b.json", 1714557600123},
      {"+42-x.json", 42},
      {"0-x.json", 0},
      {"9223372036854775807-x.json", 9223372036854775807LL},
      {"9223372036854775808-x.json", std::nullopt},
      {"-5-x.json", std::nullopt},
      {"+-x.json", std::nullopt},
      {"12a-x.json", std::nullopt},
      {"copied by hand.json", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(version_file_timestamp_millis(c.name), c.millis) << c.name;
}

TEST(VaultVersionStore, SnapshotStoresTheBytesUnderATimedName) {
  TempDir t;
  // Read before the snapshot, so the time in the new name can be equal (same millisecond) but not
  // smaller.
  std::int64_t before = static_cast<std::int64_t>(now_unix_millis());
  snapshot_page_version_best_effort(t.path(), kPageA, "old page bytes");
  snapshot_page_version_best_effort(t.path(), kPageA, "");            // nothing to keep
  snapshot_page_version_best_effort(t.path(), "not-an-id", "bytes");  // refused silently
  auto names = names_in(t.path() / "versions" / kPageA);
  // One file from three calls. This has to be an ASSERT because the lines below index names[0].
  ASSERT_EQ(names.size(), 1u);
  // Besides digits and lower-case hex, the pattern pins the UUID's version digit to 4 and its
  // variant digit to 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(\d+-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\.json)")));
  EXPECT_GE(*version_file_timestamp_millis(names[0]), before);
  EXPECT_EQ(read_text(t.path() / "versions" / kPageA / names[0]), "old page bytes");
  // A refused id must not even leave an empty directory behind.
  EXPECT_FALSE(fs::exists(t.path() / "versions" / "not-an-id"));
}

TEST(VaultVersionStore, PrunesToTheTwentyNewestAndThirtyDays) {
  TempDir t;
  fs::path dir = t.path() / "versions" / kPageA;
  fs::create_directories(dir);
  std::int64_t now = static_cast<std::int64_t>(now_unix_millis());
  std::vector<std::string> recent;
  // recent[i - 1] is i minutes old, so recent[19] is the oldest at twenty minutes. All are far
  // younger than thirty days, which means that only the count limit can remove one of them.
  for (int i = 1; i <= 20; ++i) {
    recent.push_back(version_name(now - i * 60000));
    testing::write_text(dir / recent.back(), "v");
  }
  const std::string too_old = version_name(now - 31 * kDay);
  const std::string by_hand = "copied by hand.json";  // no number: its modification time counts
  const std::string by_hand_old = "old copy.json";
  // This file and the upper-case one are forty days old, so a looser match on the ".json" ending
  // would prune them; their survival shows that the ending is compared exactly.
  const std::string not_a_version = version_name(now - 40 * kDay) + ".bak";
  const std::string upper_case = fmt::format("{}-x.JSON", now - 40 * kDay);
  for (const auto& name : {too_old, by_hand, by_hand_old, not_a_version, upper_case}) testing::write_text(dir / name, "v");
  // Has to come after the write, which sets the modification time to now. The division turns
  // milliseconds into the seconds the helper takes.
  set_mtime_seconds(dir / by_hand_old, (now - 40 * kDay) / 1000);

  // Pruning runs as part of the snapshot. With the new file there are 24 versions: 20 recent,
  // too_old, two hand copies and this one. Age removes too_old and by_hand_old, leaving 22, and
  // the limit of twenty then removes two more.
  snapshot_page_version_best_effort(t.path(), kPageA, "newest");

  auto names = names_in(dir);
  std::set<std::string> left(names.begin(), names.end());
  EXPECT_EQ(left.size(), 22u);  // 20 versions, plus the two files that are not versions
  EXPECT_TRUE(left.count(not_a_version));
  EXPECT_TRUE(left.count(upper_case));
  EXPECT_FALSE(left.count(too_old));
  EXPECT_FALSE(left.count(by_hand_old));
  // The new one and the hand copy (modified just now) are the two newest; the two oldest of
  // the twenty timed versions fall off.
  EXPECT_TRUE(left.count(by_hand));
  EXPECT_FALSE(left.count(recent[19]));
  EXPECT_FALSE(left.count(recent[18]));
  EXPECT_TRUE(left.count(recent[17]));
}

// With three versions at most the count limit plays no part, so age alone decides here.
TEST(VaultVersionStore, KeepsYoungVersionsAndDropsUnknownTimes) {
  TempDir t;
  fs::path dir = t.path() / "versions" / kPageA;
  fs::create_directories(dir);
  std::int64_t now = static_cast<std::int64_t>(now_unix_millis());
  // One day inside the thirty-day limit.
  const std::string young = version_name(now - 29 * kDay);
  const std::string before_epoch = "undated.json";
  testing::write_text(dir / young, "v");
  testing::write_text(dir / before_epoch, "v");
  set_mtime_seconds(dir / before_epoch, -100);  // no usable time: counts as older than any cut-off
  snapshot_page_version_best_effort(t.path(), kPageA, "newest");
  auto names = names_in(dir);
  // What remains is the 29-day-old version and the new snapshot.
  EXPECT_EQ(names.size(), 2u);
  EXPECT_TRUE(std::count(names.begin(), names.end(), young));
}

// A command harness whose vault is already laid out and set as the root, with shortcuts for
// seeding and restoring versions of kPageA.
struct VersionHarness : testing::CommandHarness {
  VersionHarness() {
    root = temp.path() / "vault";
    // The layout comes first because tests write the page file straight into velmor_pages, which
    // must exist by then. GoogleTest's ASSERT macros cannot be used in a constructor, so a failure
    // here is recorded and the test runs on.
    EXPECT_TRUE(ensure_vault_layout(root).ok());
    set_vault_root(root);
  }
  // Naming velmor_pages outright is right for this vault: it starts empty, so no older "pages"
  // directory can take its place.
  fs::path page_file() const { return root / "velmor_pages" / (std::string(kPageA) + ".json"); }
  // Versions belong to the data directory, not to the vault, so they do not travel with the vault
  // folder.
  fs::path versions_dir() const { return data_dir / "versions" / kPageA; }
  CallOutcome restore(const std::string& version_id, std::optional<std::string> tag = std::nullopt) {
    Json args{{"id", kPageA}, {"versionId", version_id}};
    // Without a tag the key is left out altogether rather than sent as null.
    if (tag) args["expectedEtag"] = *tag;
    return call("restore_page_version", args);
  }
  // Stores the page as a version file with the given time; answers its name.
  std::string keep_version(const PageFile& page, std::int64_t millis) {
    fs::create_directories(versions_dir());
    std::string name = version_name(millis);
    // Stored in the same pretty text as a page file, so a test can compare the bytes and tags of
    // both.
    testing::write_text(versions_dir() / name, page_file_pretty_text(page));
    return name;
  }
  fs::path root;
};

TEST(VaultListPageVersions, NewestFirstWithTimesAndSizes) {
  VersionHarness h;
  // A page whose versions directory does not exist yet has an empty list, not an error.
  CallOutcome none = h.call("list_page_versions", Json{{"id", kPageA}});
  ASSERT_TRUE(none.resolved);
  EXPECT_EQ(none.value, Json::array());

  fs::create_directories(h.versions_dir());
  testing::write_text(h.versions_dir() / "1714557600000-a.json", "12345");
  testing::write_text(h.versions_dir() / "1714557600500-b.json", "1");
  testing::write_text(h.versions_dir() / "hand.json", "12");
  testing::write_text(h.versions_dir() / "ignored.txt", "");
  // hand.json has no number, so its modification time is used: 1714557000 s is 09:50:00 UTC, ten
  // minutes before 1714557600000 ms, which puts it last.
  set_mtime_seconds(h.versions_dir() / "hand.json", 1714557000);
  CallOutcome out = h.call("list_page_versions", Json{{"id", kPageA}});
  ASSERT_TRUE(out.resolved) << out.value;
  // The fraction appears only when there are milliseconds to show: 500 gives ".500", while 000
  // gives none. "bytes" is the file size, so "12345" counts 5.
  EXPECT_EQ(out.value, Json::parse(R"([
    {"versionId": "1714557600500-b.json", "savedAt": "2024-05-01T10:00:00.500+00:00", "bytes": 1},
    {"versionId": "1714557600000-a.json", "savedAt": "2024-05-01T10:00:00+00:00", "bytes": 5},
    {"versionId": "hand.json", "savedAt": "2024-05-01T09:50:00+00:00", "bytes": 2}
  ])"));

  CallOutcome bad = h.call("list_page_versions", Json{{"id", "x"}});
  EXPECT_TRUE(bad.is_error("InvalidId"));
}

TEST(VaultRestorePageVersion, RefusesBadVersionIds) {
  VersionHarness h;
  struct Case {
    std::string version_id;
    const char* message;
  };
  // Blank ids get a message of their own; the rest must be a plain file name with something before
  // a lower-case ".json". The two NUL cases pass their length (11 and 9), since a string built
  // from the literal alone would stop at the NUL, and "x.json" would then look like a proper id.
  const Case cases[] = {
      {"", "Version id is required"},
      {" \t\n", "Version id is required"},
      {"a/b.json", "Invalid version id"},
      {"/x.json", "Invalid version id"},
      {"../x.json", "Invalid version id"},
      {"..", "Invalid version id"},
      {".", "Invalid version id"},
      {"./x.json", "Invalid version id"},
      {"x.txt", "Invalid version id"},
      {"x.JSON", "Invalid version id"},
      {".json", "Invalid version id"},
      {std::string("x.json\0.txt", 11), "Invalid version id"},
      {std::string("a\0/b.json", 9), "Invalid version id"},
  };
  for (const Case& c : cases) {
    CallOutcome out = h.restore(c.version_id);
    EXPECT_TRUE(out.is_error("InvalidPath")) << c.version_id << ": " << out.value;
    EXPECT_EQ(out.message(), c.message) << c.version_id;
  }
  // The version id is well formed here, so the refusal can only come from the page id.
  CallOutcome bad_id = h.call("restore_page_version", Json{{"id", "x"}, {"versionId", "a.json"}});
  EXPECT_TRUE(bad_id.is_error("InvalidId"));
  // A proper name with no file behind it; the versions directory does not exist yet either.
  CallOutcome missing = h.restore("1-none.json");
  EXPECT_TRUE(missing.is_error("NotFound"));
  EXPECT_EQ(missing.message(), "Version not found");
  fs::create_directories(h.versions_dir());
  // Valid JSON but not a page, so reading succeeds and turning it into a page fails.
  testing::write_text(h.versions_dir() / "1-broken.json", "{}");
  CallOutcome broken = h.restore("1-broken.json");
  EXPECT_TRUE(broken.is_error("SerdeError"));
  EXPECT_TRUE(broken.message().starts_with("Parse page version: missing field")) << broken.message();
}

TEST(VaultRestorePageVersion, WritesTheVersionThroughTheSave) {
  VersionHarness h;
  PageFile old = sample_page("1b8e6d3f-2c4e-4f90-8b7c-2d3e4f5a6b7c", "Old title");  // id replaced on restore
  old.folder_id = testing::kFolderF;
  const std::int64_t now = static_cast<std::int64_t>(now_unix_millis());
  std::string name = h.keep_version(old, now - 60000);
  std::string current = page_file_pretty_text(sample_page(kPageA, "Current"));
  testing::write_text(h.page_file(), current);

  // The tag belongs to other bytes than the page now holds, so the restore is refused and the file
  // must stay byte for byte as it was.
  CallOutcome stale = h.restore(name, etag_for_bytes("other"));
  ASSERT_TRUE(stale.is_error("Conflict"));
  EXPECT_EQ(read_text(h.page_file()), current);

  // Spaces and tabs around the version id are trimmed before the lookup. The tag matches the text
  // on disk, which lets the save go ahead.
  CallOutcome out = h.restore("  " + name + "\t", etag_for_bytes(current));
  ASSERT_TRUE(out.resolved) << out.value;
  PageFile restored = read_page_file(read_text(h.page_file()));
  EXPECT_EQ(restored.id, kPageA);
  EXPECT_EQ(restored.title, "Old title");
  EXPECT_EQ(restored.folder_id, testing::kFolderF);
  EXPECT_EQ(out.value["updatedAt"], restored.updated_at);
  EXPECT_TRUE(fs::exists(h.versions_dir() / name)) << "the restored version stays";
  // Two files: the seeded version and a snapshot of the "Current" page that was overwritten.
  EXPECT_EQ(names_in(h.versions_dir()).size(), 2u) << "the replaced page became a version";

  // Restoring what is already there changes nothing.
  std::string same = h.keep_version(restored, now - 30000);
  std::string bytes_before = read_text(h.page_file());
  CallOutcome again = h.restore(same);
  ASSERT_TRUE(again.resolved);
  // The answer carries the old tag and the old updatedAt: identical content is not given a new
  // time, and no snapshot is taken, so the count stays at the three files already there.
  EXPECT_EQ(again.value, Json({{"etag", etag_for_bytes(bytes_before)}, {"updatedAt", restored.updated_at}}));
  EXPECT_EQ(names_in(h.versions_dir()).size(), 3u);
}

TEST(VaultRestorePageVersion, RecreatesAMissingPageOnlyWithoutATag) {
  VersionHarness h;
  // Dated one second after the epoch, far past the thirty-day limit; restoring does not look at
  // the age.
  std::string name = h.keep_version(sample_page(kPageA, "Back"), 1000);
  // A tag says the caller expects an existing page, so a missing one is an error, and the message
  // speaks of the note, not of the version.
  CallOutcome with_tag = h.restore(name, etag_for_bytes("x"));
  EXPECT_TRUE(with_tag.is_error("NotFound"));
  EXPECT_EQ(with_tag.message(), "Note not found");
  EXPECT_FALSE(fs::exists(h.page_file()));
  CallOutcome out = h.restore(name);
  ASSERT_TRUE(out.resolved) << out.value;
  EXPECT_EQ(read_page_file(read_text(h.page_file())).title, "Back");

  // A harness without a vault root: the ids are fine, but there is no vault to restore into.
  testing::CommandHarness no_root;
  EXPECT_TRUE(no_root.call("restore_page_version", Json{{"id", kPageA}, {"versionId", name}}).is_error("InvalidVault"));
}

TEST(VaultSnapshotPageVersion, KeepsTheInterfaceCopy) {
  VersionHarness h;
  // An empty title and empty content are still worth a snapshot. Json::object() is not null, so
  // sample_page keeps it instead of building a document.
  PageFile page = sample_page(kPageA, "", Json::object());
  CallOutcome out = h.call("snapshot_page_version", Json{{"page", page_file_to_json(page)}});
  ASSERT_TRUE(out.resolved) << out.value;
  EXPECT_TRUE(out.value.is_null());
  auto names = names_in(h.versions_dir());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(read_text(h.versions_dir() / names[0]), page_file_pretty_text(page));

  // A complete page with a bad id gets an error code, while an object that is no page at all is
  // turned down without one.
  page.id = "nope";
  EXPECT_TRUE(h.call("snapshot_page_version", Json{{"page", page_file_to_json(page)}}).is_error("InvalidId"));
  EXPECT_TRUE(h.call("snapshot_page_version", Json{{"page", Json::object()}}).is_plain_rejection());
}

}  // namespace
}  // namespace velmor
