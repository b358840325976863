// The page list: display order from the page order, which files count, and damaged files.
#include <gtest/gtest.h>

#include "listing/vault_fixture.h"
#include "json/json_writer.h"
#include "order/listing.h"
#include "vault/page_summary.h"

namespace velmor {
namespace {

using namespace velmor::testing;

// Keeps the order of the answer, so tests can compare display order; a page without a string id
// throws and fails the test.
std::vector<std::string> ids_of(const Json& pages) {
  std::vector<std::string> ids;
  for (const Json& p : pages) ids.push_back(p.at("id").get<std::string>());
  return ids;
}

// Title and update time are fixed, so that only the id, the creation time and the folder can
// influence the arrangement.
PageSummary summary(std::string id, std::string created_at, std::optional<std::string> folder = std::nullopt) {
  return PageSummary{id, "t", std::move(folder), std::move(created_at), "2024-01-01T00:00:00+00:00"};
}

TEST(ArrangeListedPages, OrderFirstThenTheRestByCreationAndId) {
  SummariesById table;
  for (PageSummary s : {summary(kIdA, "2024-03-01T00:00:00+00:00", kFolder1), summary(kIdB, "2024-01-01T00:00:00+00:00"),
                        summary(kIdC, "2024-02-01T00:00:00+00:00"),
                        summary(kIdD, "2024-01-05T00:00:00+00:00", kFolder2),
                        summary(kIdE, "2024-01-05T00:00:00+00:00")})
    table.emplace(s.id, s);
  PageOrder order;
  // The second kIdA and the id without a summary must both vanish: of these three entries one page
  // is listed.
  order.root = {kIdA, "ffffffff-0000-4000-8000-000000000000", kIdA};
  // kIdC's own summary has no folder, so the folder expected for it below can come only from this
  // list.
  order.folders[kFolder2] = {kIdC};

  std::vector<PageSummary> pages = arrange_listed_pages(order, table);
  // Pairs of id and folder are enough here: the arrangement decides the position of a page and may
  // replace its folder.
  std::vector<std::pair<std::string, std::optional<std::string>>> got;
  for (const auto& p : pages) got.emplace_back(p.id, p.folder_id);
  // B was created on 1 January, D and E both on 5 January, so B leads the unnamed pages and D
  // comes before E by id.
  const std::vector<std::pair<std::string, std::optional<std::string>>> expected = {
      {kIdA, std::nullopt},  // the order puts it at the top level, whatever its file says
      {kIdC, kFolder2},      // the order puts it in the folder
      // Not named by the order: by creation time, ties by id, with the folder of the file.
      {kIdB, std::nullopt},
      {kIdD, kFolder2},
      {kIdE, std::nullopt},
  };
  EXPECT_EQ(got, expected);
}

using ListPages = VaultFixture;

// The answer is written straight to text; it must be the text of the answer's value.
TEST(ListPagesAnswerText, IsTheCompactTextOfTheAnswerValue) {
  ListPagesResponse empty;
  ListPagesResponse full;
  // The largest unsigned 64-bit number; a writer that went through a signed integer or a double
  // would print other digits.
  full.generation = 18446744073709551615ull;
  // The title mixes a non-ASCII letter, quotes, a backslash, a newline, a tab and a bare control
  // byte, so both writers must agree on every one of these escapes.
  full.pages = {PageSummary{"a", "Caf\u00e9 \"quoted\" \\ \n\t\x01", std::nullopt, "c", "u"},
                PageSummary{"b", "", std::string("f\u2028"), "", ""}};
  full.order.root = {"a", "missing"};
  // The keys are given out of sorted order, one with an empty list and one with a non-ASCII
  // character, so key order, empty arrays and key escaping must match too.
  full.order.folders = {{"f\u2028", {"b"}}, {"g", {}}, {"0", {"x", "y"}}};
  for (const ListPagesResponse* r : {&empty, &full})
    EXPECT_EQ(list_pages_response_text(*r), compact_json_text(list_pages_response_to_json(*r)));
}

TEST_F(ListPages, EmptyVaultAnswersNoPagesTheOrderAndTheGeneration) {
  h.state->vault_generation->store(7);
  auto out = h.call("list_pages");
  // An assertion that stops the test, because an error answer has no "pages" and the lookups below
  // would throw.
  ASSERT_TRUE(out.resolved) << out.value.dump();
  EXPECT_EQ(out.value.at("pages"), Json::array());
  EXPECT_EQ(out.value.at("generation"), 7);
  EXPECT_EQ(out.value.at("order").at("root"), Json::array());
}

TEST_F(ListPages, FollowsTheNormalisedOrderAndItsFolders) {
  put_folder(kFolder1, "Work");
  put_page({.id = kIdA, .title = "A", .folder_id = kFolder1});
  put_page({.id = kIdB, .title = "B"});
  put_page({.id = kIdC, .title = "C"});
  put_page({.id = kIdD, .title = "D", .folder_id = kFolder1});
  // D is named by no list: the normalisation appends it to the top level.
  put_order({{"root", {kIdB, kIdA, "ffffffff-0000-4000-8000-000000000000"}}, {"folders", {{kFolder1, {kIdC}}}}});

  auto out = h.call("list_pages");
  ASSERT_TRUE(out.resolved) << out.value.dump();
  const Json& pages = out.value.at("pages");
  // The root list gives B and A, the unknown id drops out, D is appended at the end of the root,
  // and the folder's C follows the whole top level.
  EXPECT_EQ(ids_of(pages), (std::vector<std::string>{kIdB, kIdA, kIdD, kIdC}));
  EXPECT_EQ(pages[1].at("folderId"), nullptr);   // its file names a folder
  EXPECT_EQ(pages[2].at("folderId"), nullptr);
  EXPECT_EQ(pages[3].at("folderId"), kFolder1);  // its file says top level
  EXPECT_EQ(pages[0], (Json{{"id", kIdB}, {"title", "B"}, {"folderId", nullptr},
                            {"createdAt", "2024-05-01T10:00:00+00:00"}, {"updatedAt", "2024-05-01T10:00:00+00:00"}}));
  // The answer carries the normalised order, not the stored one: the unknown id is gone and D has
  // been added.
  EXPECT_EQ(out.value.at("order").at("root"), (Json{kIdB, kIdA, kIdD}));
  // The listing never writes the order back.
  EXPECT_EQ(stored_order().at("root").size(), 3u);
}

TEST_F(ListPages, TakesOnlyIdNamedFilesUnderTheirFileNames) {
  const std::string upper = "0A000000-0000-4000-8000-00000000000A";
  const std::string braced = "{0b000000-0000-4000-8000-00000000000b}";
  // Listed as kIdC: the file name gives the id and the stored "stored-id" is ignored. Reading the
  // page later goes by that same name.
  put_page({.id = "stored-id", .title = "renamed"}, std::string(kIdC) + ".json");
  put_page({.id = upper, .title = "upper"}, upper + ".json");
  put_page({.id = braced, .title = "braced"}, braced + ".json");
  put_page({.id = kIdD, .title = "not a uuid"}, "notes.json");
  // The extension is matched with its case, so an id-shaped name ending in .JSON does not count.
  put_page({.id = kIdD, .title = "capitals"}, std::string(kIdD) + ".JSON");
  // The name a temporary copy might have: it starts with a valid id and .json, but does not end
  // there.
  put_page({.id = kIdE, .title = "temp"}, std::string(kIdE) + ".json.tmp-0f000000-0000-4000-8000-00000000000f");

  auto out = h.call("list_pages");
  ASSERT_TRUE(out.resolved) << out.value.dump();
  std::vector<std::string> ids = ids_of(out.value.at("pages"));
  // Both sides are sorted, so this test checks which files count and says nothing about display
  // order.
  std::sort(ids.begin(), ids.end());
  std::vector<std::string> expected = {kIdC, upper, braced};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);
}

TEST_F(ListPages, SkipsDamagedFilesWithOneLineEachAndListsTheRest) {
  put_page({.id = kIdA, .title = "good"});
  // Three kinds of damage follow: text that breaks off, a required field that is missing, and a
  // field given twice.
  put_file(pages() / (std::string(kIdB) + ".json"), "{\"id\": \"x\", ");
  put_file(pages() / (std::string(kIdC) + ".json"), R"({"id":"x","title":"no times"})");
  put_file(pages() / (std::string(kIdD) + ".json"),
           R"({"id":"x","title":"t","title":"twice","createdAt":"a","updatedAt":"b"})");
  // A summary needs no content and no schemaVersion.
  put_file(pages() / (std::string(kIdE) + ".json"), R"({"id":"x","title":"bare","createdAt":"a","updatedAt":"b"})");

  ::testing::internal::CaptureStderr();
  auto out = h.call("list_pages");
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(out.resolved) << out.value.dump();
  std::vector<std::string> ids = ids_of(out.value.at("pages"));
  std::sort(ids.begin(), ids.end());
  // kIdE is listed under its file name although the file says "x"; the three damaged files do not
  // stop the listing.
  EXPECT_EQ(ids, (std::vector<std::string>{kIdA, kIdE}));

  std::size_t skipped = 0;
  // Moving one past the start of a match lets the next search reach the following one; without the
  // ++at the loop would find the same line for ever.
  for (std::size_t at = 0; (at = log.find("[vault] Skipping invalid page JSON at ", at)) != std::string::npos; ++at) ++skipped;
  EXPECT_EQ(skipped, 3u) << log;
  for (const char* id : {kIdB, kIdC, kIdD}) EXPECT_NE(log.find(std::string(id) + ".json: "), std::string::npos) << log;
  EXPECT_NE(log.find("missing field `createdAt`"), std::string::npos) << log;
  EXPECT_NE(log.find("duplicate field `title`"), std::string::npos) << log;
}

TEST_F(ListPages, FailsOnUnreadablePagesAndDirectories) {
  // A directory with a page's name can be found but not read as a file. Unlike damaged JSON, this
  // fails the whole listing instead of being skipped.
  fs::create_directory(pages() / (std::string(kIdA) + ".json"));
  auto out = h.call("list_pages");
  EXPECT_TRUE(out.is_error("IoError")) << out.value.dump();
  EXPECT_TRUE(out.message().starts_with("Failed to read page: ")) << out.message();
  // 21 is the Linux error number for "Is a directory", so the cause from the system has to stay in
  // the message.
  EXPECT_NE(out.message().find("(os error 21)"), std::string::npos) << out.message();

  fs::remove_all(pages());
  out = h.call("list_pages");
  EXPECT_TRUE(out.is_error("IoError")) << out.value.dump();
  EXPECT_TRUE(out.message().starts_with("Failed to read pages directory: ")) << out.message();
}

// A link that leads round in a loop can never be read: it is passed over as a damaged page is,
// and the rest of the vault lists.
TEST_F(ListPages, PassesOverALinkThatLeadsRoundInALoop) {
  put_page({kIdA, "Kept"});
  const fs::path loop = pages() / (std::string(kIdB) + ".json");
  // The target is the link's own file name, relative to its own directory, so following it leads
  // back to the link until the system gives up.
  fs::create_symlink(loop.filename(), loop);
  ::testing::internal::CaptureStderr();
  auto out = h.call("list_pages");
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(out.resolved) << out.value.dump();
  EXPECT_EQ(ids_of(out.value["pages"]), (std::vector<std::string>{kIdA}));
  EXPECT_NE(log.find("[vault] Skipping invalid page JSON at " + loop.string() + ": Too many levels of symbolic links"),
            std::string::npos)
      << log;
}

TEST_F(ListPages, NeedsAVaultRoot) {
  *h.state->vault_root.lock() = std::nullopt;
  // With the root cleared, the command must stop before it touches the disk, although the vault's
  // directories still exist.
  auto out = h.call("list_pages");
  EXPECT_TRUE(out.is_error("InvalidVault"));
  EXPECT_EQ(out.message(), "No folder selected");
}

using ListPageSummaries = VaultFixture;

// In contrast to list_pages, this takes files of any stem, such as notes.json, and reports the id
// stored inside, so the ids need not be valid ones.
TEST_F(ListPageSummaries, ReadsEveryJsonFileWithItsStoredIdNewestFirst) {
  put_page({.id = "inner-a", .title = "a", .folder_id = kFolder1, .updated_at = "2024-01-01T00:00:00+00:00"},
           std::string(kIdA) + ".json");
  put_page({.id = "inner-b", .title = "b", .updated_at = "2024-03-01T00:00:00+00:00"}, "notes.json");
  put_page({.id = "inner-c", .title = "c", .updated_at = "2024-02-01T00:00:00+00:00"}, std::string(kIdC) + ".JSON");
  put_page({.id = "tie-1", .title = "d", .updated_at = "2024-02-01T00:00:00+00:00"}, std::string(kIdD) + ".json");
  put_page({.id = "tie-2", .title = "e", .updated_at = "2024-02-01T00:00:00+00:00"}, std::string(kIdE) + ".json");

  auto listed = list_page_summaries(pages());
  ASSERT_TRUE(listed.ok());
  // Five files were written; the one ending in .JSON is left out here as well.
  ASSERT_EQ(listed->size(), 4u);
  EXPECT_EQ((*listed)[0].id, "inner-b");
  EXPECT_EQ((*listed)[3].id, "inner-a");
  EXPECT_EQ((*listed)[3].folder_id, kFolder1);
  // Equal times keep the directory's order.
  std::vector<std::string> directory_order;
  // The order of a directory iteration is unspecified, so the expected order of the tie is read
  // from the directory itself instead of being written down.
  for (const auto& entry : fs::directory_iterator(pages())) {
    std::string name = entry.path().filename().string();
    if (name == std::string(kIdD) + ".json") directory_order.push_back("tie-1");
    if (name == std::string(kIdE) + ".json") directory_order.push_back("tie-2");
  }
  // Positions 1 and 2 hold the two pages of 1 February, between inner-b of March and inner-a of
  // January.
  EXPECT_EQ((std::vector<std::string>{(*listed)[1].id, (*listed)[2].id}), directory_order);
}

}  // namespace
}  // namespace velmor
