/*
 * Runs the startup housekeeping on a real vault directory and checks which files it deletes. A
 * table of cases puts one aged file into one directory, runs the sweep and looks whether the file
 * is still there; separate tests cover symbolic links and a data directory that cannot be
 * resolved. Age decides the outcome, so the tests set file times before the call. Stderr is
 * captured around the call because the sweep logs there, and two tests compare that log.
 */
#include <gtest/gtest.h>

#include "assets/asset_dirs.h"
#include "sync/startup_housekeeping.h"
#include "trash/trash_harness.h"

namespace velmor {
namespace {

using namespace velmor::trash_testing;

constexpr double kDay = 86400;

struct SweepCase {
  // Becomes the gtest name of the case, so it must be unique in the table and hold letters, digits
  // and underscores only.
  const char* name;
  // A function rather than a path, because the vault's location is known only once the test has
  // built its harness, long after the table was made.
  std::function<fs::path(TrashHarness&)> where;  // the directory the file is put in
  std::string file_name;
  // Counted back from now; a negative value, as in the -1000 row, puts the file's time in the
  // future.
  double age_seconds;
  bool deleted;
};

class StartupSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(StartupSweep, DeletesOnlyStaleTemporaryFilesAndOldOrphans) {
  const SweepCase& c = GetParam();
  TrashHarness h;
  const fs::path dir = c.where(h);
  // Makes the whole chain, which trash/deep/er needs, and is no error for directories the harness
  // has already made.
  fs::create_directories(dir);
  const fs::path file = dir / c.file_name;
  write_text(file, "x");
  // Must follow the write, which would set the file's time back to now.
  set_age_seconds(file, c.age_seconds);
  ::testing::internal::CaptureStderr();
  run_startup_housekeeping_best_effort(h.app, h.root);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(!fs::exists(file), c.deleted);
}

fs::path pages(TrashHarness& h) { return pages_dir(h.root); }

// The rows pin two separate age limits. A name with ".tmp-" goes after 300 seconds, while "x.tmp"
// stays even at ten days. Under the orphans directory the limit is in days: 29 days (2505600 s)
// stays, 31 days (2678400 s) goes, and a temporary name of 400 s gets no shorter limit there. The
// 299 row leaves the sweep one second to run before its file would cross the limit.
INSTANTIATE_TEST_SUITE_P(
    Upkeep, StartupSweep,
    ::testing::Values(
        SweepCase{"temp_299_seconds_survives", pages, "x.json.tmp-5d1c", 299, false},
        SweepCase{"temp_300_seconds_goes", pages, "x.json.tmp-5d1c", 300.5, true},
        SweepCase{"plain_tmp_suffix_stays", pages, "x.tmp", 10 * kDay, false},
        SweepCase{"future_time_stays", pages, "x.json.tmp-1", -1000, false},
        SweepCase{"legacy_pages_dir", [](TrashHarness& h) { return h.root / "pages"; }, "a.tmp-1", 400, true},
        SweepCase{"nested_in_trash", [](TrashHarness& h) { return trash_dir(h.root) / "deep" / "er"; }, "a.tmp-1", 400, true},
        SweepCase{"tombstones", [](TrashHarness& h) { return trash_folders_dir(h.root); }, "a.json.tmp-1", 400, true},
        SweepCase{"folders", [](TrashHarness& h) { return folders_dir(h.root); }, "a.json.tmp-1", 400, true},
        SweepCase{"asset_meta", [](TrashHarness& h) { return assets_meta_dir(h.root); }, "m.json.tmp-1", 400, true},
        SweepCase{"asset_previews", [](TrashHarness& h) { return assets_derived_editor_dir(h.root); }, "p.jpg.tmp-1", 400, true},
        SweepCase{"order_file_temp_in_app", [](TrashHarness& h) { return app_dir(h.root); }, "trash-order.json.tmp-1", 400, true},
        SweepCase{"fresh_order_file_temp_in_app", [](TrashHarness& h) { return app_dir(h.root); }, "trash-order.json.tmp-1", 10, false},
        SweepCase{"versions_subdirectory", [](TrashHarness& h) { return h.data_dir / "versions" / kPageA; }, "v.json.tmp-1", 400, true},
        SweepCase{"orphan_temp_ignores_the_300_second_rule", [](TrashHarness& h) { return assets_orphans_dir(h.root); },
                  "o.png.tmp-1", 400, false},
        SweepCase{"orphan_29_days_survives", [](TrashHarness& h) { return assets_orphans_dir(h.root); }, "a.png", 29 * kDay, false},
        SweepCase{"orphan_31_days_goes", [](TrashHarness& h) { return assets_orphans_dir(h.root); }, "a.png", 31 * kDay, true},
        SweepCase{"orphan_in_a_subdirectory", [](TrashHarness& h) { return assets_orphans_dir(h.root) / "x"; }, "a.png", 31 * kDay,
                  true},
        SweepCase{"other_app_subdirectories_are_not_swept", [](TrashHarness& h) { return app_dir(h.root) / "other"; },
                  "a.tmp-1", 400, false}),
    [](const auto& info) { return info.param.name; });

// Link and target both have a stale name and a stale age, so nothing but being a link can have
// spared them.
TEST(StartupSweep, SymbolicLinksAreNeitherFollowedNorDeleted) {
  TrashHarness h;
  const fs::path target = h.temp.path() / "outside.tmp-1";
  write_text(target, "x");
  set_age_seconds(target, 1000);
  const fs::path link = pages_dir(h.root) / "y.tmp-1";
  fs::create_symlink(target, link);
  set_age_seconds(link, 1000, false);
  ::testing::internal::CaptureStderr();
  run_startup_housekeeping_best_effort(h.app, h.root);
  ::testing::internal::GetCapturedStderr();
  // Looks at the link itself, while the next check follows with the target, which would be gone
  // had the sweep gone through the link.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(target));
}

TEST(StartupSweep, ASweptDirectoryThatLinksOutOfTheVaultIsNotSwept) {
  TrashHarness h;
  const fs::path outside = h.temp.path() / "elsewhere";
  fs::create_directories(outside);
  const fs::path victim = outside / "important.tmp-1";
  write_text(victim, "x");
  set_age_seconds(victim, 1000);
  // The link takes the directory's own name, and creating it fails while that name is in use.
  fs::remove_all(trash_dir(h.root));
  fs::create_directory_symlink(outside, trash_dir(h.root));
  ::testing::internal::CaptureStderr();
  run_startup_housekeeping_best_effort(h.app, h.root);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::exists(victim));
  // The log names the directory by its path in the vault, not by the place the link leads to.
  EXPECT_NE(log.find("[startup_cleanup] Skipping " + trash_dir(h.root).string()), std::string::npos) << log;
}

// Counterpart of the test above: the swept directory is a link again, but its target lies under
// the vault root, so the stale file behind it is deleted.
TEST(StartupSweep, ALinkInsideTheVaultIsSweptAtItsTarget) {
  TrashHarness h;
  const fs::path real = h.root / "real-pages";
  fs::create_directories(real);
  const fs::path stale = real / "p.json.tmp-1";
  write_text(stale, "x");
  set_age_seconds(stale, 1000);
  fs::create_directory_symlink(real, h.root / "pages");
  ::testing::internal::CaptureStderr();
  run_startup_housekeeping_best_effort(h.app, h.root);
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(fs::exists(stale));
}

// The temporary file is 1000 s old and would go in a normal run, so its survival shows that this
// part of the sweep was left out; the 40 day orphan goes all the same.
TEST(StartupSweep, WithoutADataDirectoryOnlyTheQuarantineIsPurged) {
  TrashHarness h;
  const fs::path temp = pages_dir(h.root) / "x.json.tmp-1";
  write_text(temp, "x");
  set_age_seconds(temp, 1000);
  const fs::path orphan = assets_orphans_dir(h.root) / "old.png";
  write_text(orphan, "x");
  set_age_seconds(orphan, 40 * kDay);
  h.app.data_dir_error = "no home";
  ::testing::internal::CaptureStderr();
  run_startup_housekeeping_best_effort(h.app, h.root);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::exists(temp));
  EXPECT_FALSE(fs::exists(orphan));
  // Compares the whole log, so an extra line, for instance about the purged orphan, fails the
  // test.
  EXPECT_EQ(log, "[startup_cleanup] Failed to resolve app data dir: no home\n");
}

}  // namespace
}  // namespace velmor
