/*
 * Checks how a page order or trash order is brought into line with the files of a vault. The
 * shallow rule looks at file names alone: it drops ids without a file and appends files without an
 * id. The deep rule reads the page files and places each page in the folder its file names. Both
 * are tried directly on values and through wrappers that load the stored order, repair it and
 * write it back when that is allowed. Log lines are captured from stderr, and their start is the
 * prefix the caller passes in.
 */
#include <gtest/gtest.h>

#include "order/order_normalize.h"
#include "order_test_vault.h"

namespace velmor {
namespace {

using testing::id_of;
using testing::OrderTestVault;

// The ids differ only in their repeated first character, so they sort A, B, C, X. X is put into
// orders but gets no file and appears in no inventory: it stands for an unknown id.
const std::string A = id_of('a'), B = id_of('b'), C = id_of('c'), X = id_of('f');
const std::string F = "folder-f", E = "folder-e", G = "folder-g";

// Each id ends up in one place: the top level is settled before the folders, and pages listed
// nowhere go to the end of the top level.
TEST(OrderShallowRule, KeepsPositionsDropsUnknownsAndAppendsNewPages) {
  struct Case {
    const char* name;
    PageOrder stored;
    IdList inventory;
    PageOrder expected;
  };
  // In the first case the second C and the unknown X go. A is listed under both F and E and stays
  // in E, although F is written first here, because folder-e sorts before folder-f. F keeps B.
  const Case cases[] = {
      {"repeats, unknown ids and the first list wins",
       {{C, X, C}, {{F, {B, A}}, {E, {A}}}},
       {A, B, C},
       {{C}, {{E, {A}}, {F, {B}}}}},
      {"empty order lists every page in id order", {}, {A, B}, {{A, B}, {}}},
      {"a folder whose pages all vanished disappears", {{A}, {{F, {X}}}}, {A}, {{A}, {}}},
      {"a new page lands at the end of the top level", {{B}, {{F, {C}}}}, {A, B, C}, {{B, A}, {{F, {C}}}}},
      {"a page in the top level and a folder stays at the top", {{A}, {{F, {A, B}}}}, {A, B}, {{A}, {{F, {B}}}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(normalize_active_page_order_against_inventory(c.stored, c.inventory), c.expected) << c.name;
}

// From C, A, C, X the repeat and the unknown id go, leaving C, A; then B, the one inventory id not
// yet listed, is appended. With nothing stored, B, A comes back as given and is not sorted.
TEST(OrderSimpleRule, KeepsStoredOrderThenAppendsInInventoryOrder) {
  EXPECT_EQ(normalize_simple_order_ids({C, A, C, X}, {A, B, C}), (IdList{C, A, B}));
  EXPECT_EQ(normalize_simple_order_ids({}, {B, A}), (IdList{B, A}));
  EXPECT_EQ(normalize_simple_order_ids({A}, {}), IdList{});
}

// B is created before A to show that the result is sorted and does not follow the order of
// creation.
TEST(OrderInventory, TakesOnlyIdFileNamesSortedOnce) {
  OrderTestVault v;
  v.page(B);
  v.page(A);
  testing::write_text(pages_dir(v.root) / "notes.json", "{}");
  // This name has the form of a leftover temp file: it begins with an id and ".json" but does not
  // end there, so it must not count as a page.
  testing::write_text(pages_dir(v.root) / (A + ".json.tmp-" + B), "{}");
  // C occurs in two entry names, this one and the directory below, and must be listed once.
  testing::write_text(pages_dir(v.root) / (C + ".JSON"), "{}");
  fs::create_directory(pages_dir(v.root) / (C + ".json"));  // the entry's kind is not checked
  auto ids = list_note_ids_from_directory_listing(pages_dir(v.root));
  ASSERT_TRUE(ids.ok());
  EXPECT_EQ(*ids, (IdList{A, B, C}));
  auto missing = list_note_ids_from_directory_listing(v.root / "nowhere");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "Failed to read notes directory: No such file or directory (os error 2)");

  ::testing::internal::CaptureStderr();
  // The best-effort variant turns the same failure into an empty set and a log line, so its caller
  // cannot tell an unreadable directory from an empty one by the result.
  auto set = collect_uuid_json_file_ids_best_effort(v.root / "nowhere", "[p]");
  std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(set.empty());
  EXPECT_TRUE(logged.starts_with("[p] failed to read directory " + (v.root / "nowhere").string() + ": No such file")) << logged;
}

// The stored wrapper against vaults in various states.
struct StoredCase {
  const char* name;
  IdList pages;
  std::optional<std::string> stored;  // the page-order file; none: missing
  PageOrder expected;
  OrderParseStatus status;
  // Covers both effects of a write-back: new text on disk and an entry in the record of recent
  // writes.
  bool writes;
  const char* log_part;  // "" when nothing is logged
};

class OrderStoredShallowNormalize : public ::testing::TestWithParam<StoredCase> {};

// Expected text goes through the product's own serializer, so these tests depend on content and
// not on layout; the exact layout is pinned in the write tests.
std::string order_json(const PageOrder& order) { return page_order_text(order); }

// The returned order is repaired in every case, also when the file may not be touched; whether it
// is stored is checked separately.
TEST_P(OrderStoredShallowNormalize, RepairsAndWritesBackWhenAllowed) {
  const StoredCase& c = GetParam();
  OrderTestVault v;
  for (const auto& id : c.pages) v.page(id);
  if (c.stored) v.page_order_file(*c.stored);
  ::testing::internal::CaptureStderr();
  PageOrderRead result = shallow_normalize_stored_page_order_best_effort(v.root, v.recent, "[test] step:");
  std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result.order, c.expected);
  EXPECT_EQ(result.status, c.status);
  if (c.writes) {
    EXPECT_EQ(v.page_order_text_on_disk(), order_json(c.expected));
    EXPECT_TRUE(v.recorded(page_order_path(v.root)));
  } else {
    // With no stored text this compares two empty optionals, so it also proves that no file was
    // created.
    EXPECT_EQ(v.page_order_text_on_disk(), c.stored);
    EXPECT_FALSE(v.recorded(page_order_path(v.root)));
  }
  if (*c.log_part) {
    // The prefix and the message are joined by one space, which the wrapper has to add since the
    // prefix passed above ends in a colon.
    EXPECT_NE(logged.find(std::string("[test] step: ") + c.log_part), std::string::npos) << logged;
  } else {
    EXPECT_EQ(logged, "");
  }
}

// A write-back needs two things: the file was not Unparseable, and the repaired order differs from
// the stored one. A missing file counts as an empty order, so it is created when there are pages
// and stays missing when there are none. In the folder case X leaves F, G is left empty and goes,
// and A is appended after C.
INSTANTIATE_TEST_SUITE_P(
    Order, OrderStoredShallowNormalize,
    ::testing::Values(
        StoredCase{"missing file with pages is created", {B, A}, std::nullopt, {{A, B}, {}}, OrderParseStatus::FileNotFound,
                   true, ""},
        StoredCase{"missing file without pages stays missing", {}, std::nullopt, {}, OrderParseStatus::FileNotFound, false,
                   ""},
        StoredCase{"damaged file is left alone", {A}, std::string("{\"root\": ["), {{A}, {}}, OrderParseStatus::Unparseable,
                   false, "order file could not be parsed (possibly .icloud placeholder). Skipping write-back."},
        StoredCase{"empty file is left alone", {A}, std::string(""), {{A}, {}}, OrderParseStatus::Unparseable, false,
                   "order file could not be parsed (possibly .icloud placeholder). Skipping write-back."},
        StoredCase{"ids without files leave", {A}, order_json({{X, A}, {}}), {{A}, {}}, OrderParseStatus::Parsed, true, ""},
        StoredCase{"files without ids are appended", {A, B}, order_json({{B}, {}}), {{B, A}, {}}, OrderParseStatus::Parsed,
                   true, ""},
        StoredCase{"folder lists are kept and emptied ones dropped", {A, B, C}, order_json({{C}, {{F, {B, X}}, {G, {X}}}}),
                   {{C, A}, {{F, {B}}}}, OrderParseStatus::Parsed, true, ""},
        StoredCase{"an order in line with the files is not rewritten", {A, B}, order_json({{B}, {{F, {A}}}}),
                   {{B}, {{F, {A}}}}, OrderParseStatus::Parsed, false, ""}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// A failed listing must not be taken for an empty one: with an empty directory A would have no
// file and would be dropped from the order.
TEST(OrderStoredShallowNormalize, UnreadablePagesDirectoryKeepsTheStoredOrder) {
  OrderTestVault v;
  v.page_order_file(order_json({{A}, {}}));
  fs::remove_all(pages_dir(v.root));
  ::testing::internal::CaptureStderr();
  PageOrderRead result = shallow_normalize_stored_page_order_best_effort(v.root, v.recent, "[test]");
  std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result.order, (PageOrder{{A}, {}}));
  EXPECT_TRUE(logged.starts_with("[test] Failed to read notes directory: ")) << logged;
}

TEST(OrderStoredTrashNormalize, RepairsTheTrashOrder) {
  OrderTestVault v;
  v.trashed(B);
  v.trashed(A);
  // X has no trash file and goes, B keeps its place, and A is appended, which gives B, A.
  v.trash_order_file(R"([")" + X + R"(", ")" + B + R"("])");
  SimpleOrderRead result = shallow_normalize_stored_trash_order_best_effort(v.root, v.recent, "[t]");
  EXPECT_EQ(result.ids, (IdList{B, A}));
  EXPECT_EQ(v.trash_order_text_on_disk(), trash_order_text({B, A}));

  // Valid JSON of the wrong shape is treated like a damaged file: it is reported and its bytes
  // stay as they were.
  v.trash_order_file("{}");
  ::testing::internal::CaptureStderr();
  result = shallow_normalize_stored_trash_order_best_effort(v.root, v.recent, "[t]");
  std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result.status, OrderParseStatus::Unparseable);
  EXPECT_NE(logged.find("[t] trash order file could not be parsed (possibly .icloud placeholder). Skipping write-back."),
            std::string::npos);
  EXPECT_EQ(v.trash_order_text_on_disk(), "{}");
}

// Neither order file exists, so both stored orders are empty. One page and one trashed page make
// the computed orders differ, which is logged instead of written.
TEST(OrderInMemoryNormalize, NeverWrites) {
  OrderTestVault v;
  v.page(A);
  v.trashed(B);
  ::testing::internal::CaptureStderr();
  PageOrder order = shallow_normalize_page_order_in_memory(v.root, "[mem]");
  IdList trash = shallow_normalize_trash_order_in_memory(v.root, "[mem]");
  std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(order, (PageOrder{{A}, {}}));
  EXPECT_EQ(trash, IdList{B});
  EXPECT_FALSE(v.page_order_text_on_disk());
  EXPECT_FALSE(v.trash_order_text_on_disk());
  EXPECT_NE(logged.find("[mem] in-memory order differs from stored (not persisting)\n"), std::string::npos);
  EXPECT_NE(logged.find("[mem] in-memory trash order differs from stored (not persisting)\n"), std::string::npos);
}

// P3 keeps its place ahead of the older P1, since a position already held outranks creation time.
// P1 leaves G because its file names no folder, P2 moves from the top level to F, X has no file,
// and G disappears once empty.
TEST(OrderDeepRule, PlacesEachPageInTheListItsFileNames) {
  OrderTestVault v;
  const std::string P1 = id_of('1'), P2 = id_of('2'), P3 = id_of('3');
  v.page(P1, std::nullopt, "2024-01-01T00:00:00+00:00");
  v.page(P2, F, "2024-01-02T00:00:00+00:00");
  v.page(P3, std::nullopt, "2024-01-03T00:00:00+00:00");
  testing::write_text(pages_dir(v.root) / "broken.json", "{");  // no summary: absent from the result
  ::testing::internal::CaptureStderr();
  PageOrder result = normalize_page_order_for_vault_best_effort(v.root, PageOrder{{P3, P2, X}, {{G, {P1}}}}, "[deep]");
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, (PageOrder{{P3, P1}, {{F, {P2}}}}));
}

TEST(OrderDeepRule, TrustsPageFilesOverOrderAndFolderFiles) {
  OrderTestVault v;
  const std::string P1 = id_of('1'), P2 = id_of('2');
  v.page(P1, G, "2024-01-01T00:00:00+00:00");
  // By creation time P1 would come first, as "+" sorts before ".". The expected P2, P1 therefore
  // shows that the listed page goes ahead of the one moved in.
  v.page(P2, G, "2024-01-01T00:00:00.5+00:00");
  // A second file carrying P1's id, named otherwise: the id occurs once.
  PageFile copy = testing::sample_page(P1, "t");
  copy.folder_id = G;
  copy.created_at = "2024-01-01T00:00:00.000+00:00";
  testing::write_text(pages_dir(v.root) / "copy.json", page_file_pretty_text(copy));
  PageOrder result = normalize_page_order_for_vault_best_effort(v.root, PageOrder{{P1}, {{G, {P2}}}}, "[deep]");
  // G has no folder file and still gets its list; the given list's order comes first.
  EXPECT_EQ(result, (PageOrder{{}, {{G, {P2, P1}}}}));
}

TEST(OrderDeepRule, CreationTimesCompareAsText) {
  OrderTestVault v;
  const std::string P1 = id_of('1'), P2 = id_of('2');
  // The same instant in two spellings does not tie: "+" sorts before ".".
  v.page(P1, std::nullopt, "2024-01-01T00:00:00.000+00:00");
  v.page(P2, std::nullopt, "2024-01-01T00:00:00+00:00");
  EXPECT_EQ(normalize_page_order_for_vault_best_effort(v.root, {}, "[deep]").root, (IdList{P2, P1}));
  // P1 now has exactly the same text as P2, so the times tie and the order flips.
  v.page(P1, std::nullopt, "2024-01-01T00:00:00+00:00");
  EXPECT_EQ(normalize_page_order_for_vault_best_effort(v.root, {}, "[deep]").root, (IdList{P1, P2})) << "ties go by id";
}

TEST(OrderDeepRule, UnreadablePagesDirectoryGivesTheOrderBack) {
  OrderTestVault v;
  fs::remove_all(pages_dir(v.root));
  ::testing::internal::CaptureStderr();
  // Neither A nor B has a file, yet both come back: without a listing nothing may be dropped.
  PageOrder given{{A}, {{F, {B}}}};
  EXPECT_EQ(normalize_page_order_for_vault_best_effort(v.root, given, "[deep] x:"), given);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[deep] x: Failed to read pages directory: No such file or directory (os error 2)\n");
}

// The shallow rule would leave this stored order alone, since A has a file and is listed. Only the
// folder named inside the page file moves A into F, so the write shows that the deep rule ran.
TEST(OrderDeepRule, StoredWrapperWritesTheDeepResult) {
  OrderTestVault v;
  v.page(A, F);
  v.page_order_file(order_json({{A}, {}}));
  PageOrder result = normalize_stored_page_order_best_effort(v.root, v.recent, "[deep]");
  EXPECT_EQ(result, (PageOrder{{}, {{F, {A}}}}));
  EXPECT_EQ(v.page_order_text_on_disk(), order_json(result));
}

}  // namespace
}  // namespace velmor
