/*
 * Damages vaults in chosen ways and checks the issues that the scan_vault_integrity command
 * reports. A test shapes the vault through TrashHarness, calls scan, and in most cases passes the
 * resulting JSON to expect_issues, which compares it with a list of kind, path and message
 * beginning. A missing order file is an issue in itself, so a test either writes both order files
 * or has to expect the issue for the one it leaves out.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include "order/integrity_scan.h"
#include "trash/trash_harness.h"

namespace velmor {
namespace {

using namespace velmor::trash_testing;

// Held as std::string so that the expected paths and messages can be put together with +.
const std::string A = kPageA, B = kPageB, C = kPageC, D = kPageD, E = kPageE, F = kFolderF;
// Ids that no file in these vaults carries, used as stale entries in the order files.
const std::string X = "stale-x", Y = "stale-y";

struct Expected {
  std::string kind;
  std::string path;            // relative to the vault root
  // Only the beginning is compared, since what follows "Parse failed: " is the parser's own
  // wording.
  std::string message_prefix;
};

// Captures stderr whether or not the caller wants the log. The check on the outcome is an EXPECT
// because gtest's ASSERT macros cannot be used in a function that returns a value.
Json scan(TrashHarness& h, std::string* log = nullptr) {
  ::testing::internal::CaptureStderr();
  CallOutcome out = h.call("scan_vault_integrity");
  std::string captured = ::testing::internal::GetCapturedStderr();
  if (log) *log = captured;
  EXPECT_TRUE(out.resolved) << out.value.dump();
  return out.value;
}

// The issues must come sorted by path, then kind; within one path and kind any order will do.
void expect_issues(TrashHarness& h, const Json& issues, std::vector<Expected> expected) {
  using Key = std::tuple<std::string, std::string, std::string>;
  std::vector<Key> got;
  for (const Json& issue : issues) {
    // A size of three together with the three lookups below means that the issue has these keys
    // and no others.
    ASSERT_EQ(issue.size(), 3u) << issue.dump();
    got.emplace_back(issue["path"], issue["kind"], issue["message"]);
  }
  // Has to run before the sort below, which would hide a wrong order. The message is left out of
  // the comparison because ties may come in any order.
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [](const Key& a, const Key& b) {
    return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
  }));
  std::sort(got.begin(), got.end());
  std::vector<Key> want;
  for (const Expected& e : expected) want.emplace_back((h.root / e.path).string(), e.kind, e.message_prefix);
  // Pairs the two lists by position, so expected beginnings that share a path and kind must sort
  // the same way as the full messages do; here the ids at their ends see to that.
  std::sort(want.begin(), want.end());
  // Stops here on a mismatch, as the loop reads both lists with one index.
  ASSERT_EQ(got.size(), want.size()) << issues.dump(2);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(std::get<0>(got[i]), std::get<0>(want[i]));
    EXPECT_EQ(std::get<1>(got[i]), std::get<1>(want[i]));
    EXPECT_TRUE(std::get<2>(got[i]).starts_with(std::get<2>(want[i])))
        << std::get<2>(got[i]) << " does not begin with " << std::get<2>(want[i]);
  }
}

// Each page is listed where it lies: the active one under its folder, the trashed one in the trash
// order. The folder tombstone needs no entry in either.
TEST(IntegrityScan, AHealthyVaultHasNoIssues) {
  TrashHarness h;
  h.folder(F);
  h.page({A, F});
  h.trashed({B});
  h.tombstone(kFolderG);
  h.page_order({{}, {{F, {A}}}});
  h.trash_order({B});
  EXPECT_EQ(scan(h), Json::array());
}

TEST(IntegrityScan, ReportsEveryKindOfDamageSorted) {
  TrashHarness h;
  h.page({A});
  // This page is listed in the order below and gets a parse issue but no stale one: membership
  // goes by the file being there, not by its content.
  write_text(h.active_path(B), "{");
  h.page({C});
  write_text(pages_dir(h.root) / "notes.json", TrashHarness::page_text({E}));  // parses; not an id name
  write_text(h.trash_path(D), R"({"schemaVersion":1,"id":"x","createdAt":"a","updatedAt":"b","content":{}})");
  h.trashed({E});
  write_text(folders_dir(h.root) / "bad.json", "[]");
  write_text(trash_folders_dir(h.root) / "bad.json", "{");
  // A directory with a .json name is still picked up as an entry, and reading it fails, which
  // gives a read issue instead of a parse issue.
  fs::create_directory(trash_folders_dir(h.root) / "x.json");
  // A stands here twice and once more under a folder, and no issue is expected for that. D has its
  // file in the trash, so listing it as active gives two issues: a stale entry, and the cross
  // check because the trash order names it too.
  h.page_order({{A, B, X, D, A}, {{F, {A}}}});
  h.trash_order({D, Y});

  expect_issues(h, scan(h),
                {{"active_page", "velmor_pages/" + B + ".json", "Parse failed: "},
                 {"trashed_page", ".app/trash/" + D + ".json", "Parse failed: missing field `title`"},
                 {"folder", ".app/folders/bad.json", "Parse failed: "},
                 {"trashed_folder", ".app/trash_folders/bad.json", "Parse failed: "},
                 {"trashed_folder", ".app/trash_folders/x.json", "Read file failed: Is a directory"},
                 {"page_order_membership", ".app/page-order.json", "Stale active order ID missing from pages dir: " + X},
                 {"page_order_membership", ".app/page-order.json", "Stale active order ID missing from pages dir: " + D},
                 {"page_order_membership", ".app/page-order.json", "Active page missing from page-order index: " + C},
                 {"trash_order_membership", ".app/trash-order.json", "Stale trash order ID missing from trash dir: " + Y},
                 {"trash_order_membership", ".app/trash-order.json", "Trashed page missing from trash-order index: " + E},
                 {"order_cross_check", ".app/page-order.json", "Page ID appears in both active and trash orders: " + D}});
}

TEST(IntegrityScan, ReportsEveryDamagedFileOfALargeDirectory) {
  // Enough files that the directory is read on several threads.
  TrashHarness h;
  const std::string valid =
      R"({"schemaVersion":1,"id":"x","title":"t","createdAt":"a","updatedAt":"b","content":{"type":"doc"}})";
  std::vector<Expected> expected = {{"page_order", ".app/page-order.json", "Missing file"},
                                    {"trash_order", ".app/trash-order.json", "Missing file"}};
  // Damages 43 of the 300 files: 3, 10, 17 and so on up to 297. Their first 40 characters end just
  // after the title's comma, so the object is never closed. Names like page-3 are not ids, so no
  // membership issues join in although the order file is missing.
  for (int i = 0; i < 300; ++i) {
    const std::string name = "velmor_pages/page-" + std::to_string(i) + ".json";
    const bool damaged = i % 7 == 3;
    std::ofstream(h.root / name, std::ios::binary) << (damaged ? valid.substr(0, 40) : valid);
    if (damaged) expected.push_back({"active_page", name, "Parse failed: "});
  }
  expect_issues(h, scan(h), expected);
}

// An empty file fails to parse and an absent one is missing, but both then count as an order
// without entries, so the pages on disk are reported as unlisted too.
TEST(IntegrityScan, DamagedOrderFilesCountAsEmpty) {
  TrashHarness h;
  h.page({A});
  h.trashed({B});
  write_text(page_order_path(h.root), "");
  expect_issues(h, scan(h),
                {{"page_order", ".app/page-order.json", "Parse failed: "},
                 {"page_order_membership", ".app/page-order.json", "Active page missing from page-order index: " + A},
                 {"trash_order", ".app/trash-order.json", "Missing file"},
                 {"trash_order_membership", ".app/trash-order.json", "Trashed page missing from trash-order index: " + B}});
}

TEST(IntegrityScan, AnUnreadableOrderFile) {
  TrashHarness h;
  fs::create_directory(page_order_path(h.root));
  // Written so that a missing trash order does not add a second issue.
  h.trash_order({});
  expect_issues(h, scan(h), {{"page_order", ".app/page-order.json", "Read file failed: Is a directory"}});
}

// The absent directory goes to the log and not into the issues. It counts as holding no pages,
// which makes B a stale entry.
TEST(IntegrityScan, AMissingTrashDirectoryIsNoFailure) {
  TrashHarness h;
  fs::remove_all(trash_dir(h.root));
  h.page_order({{}, {}});
  h.trash_order({B});
  std::string log;
  Json issues = scan(h, &log);
  expect_issues(h, issues, {{"trash_order_membership", ".app/trash-order.json", "Stale trash order ID missing from trash dir: " + B}});
  EXPECT_TRUE(log.starts_with("[integrity][trash-order] failed to read directory ")) << log;
}

// Leaves out just the trash order, so that a single issue can be compared as a whole object, with
// its full path and exact message.
TEST(IntegrityScan, IssuesAreObjectsWithThreeKeys) {
  TrashHarness h;
  h.page_order({{}, {}});
  Json issues = scan(h);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0], (Json{{"kind", "trash_order"}, {"path", trash_page_order_path(h.root).string()}, {"message", "Missing file"}}));
}

}  // namespace
}  // namespace velmor
