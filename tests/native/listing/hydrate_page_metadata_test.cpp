// hydrate_page_metadata: which pages are announced, with what, and when nothing is said.
#include <gtest/gtest.h>

#include <algorithm>

#include "listing/vault_fixture.h"
#include "vault/hydration.h"

namespace velmor {
namespace {

using namespace velmor::testing;

// Pages are hydrated by background workers, so a test that starts a job must wait for it before it
// looks at the events or at the captured stderr.
class HydratePageMetadata : public VaultFixture {
 protected:
  // Jobs hold a pointer to h.app. This destructor runs before the base class destroys that member,
  // so the wait keeps a late worker from using a dead app, even when a test returns without
  // waiting itself.
  ~HydratePageMetadata() override { wait_for_page_metadata_hydration(); }

  // The announced ids, sorted (workers finish in any order).
  std::vector<std::string> announced(Json args) {
    auto out = h.call("hydrate_page_metadata", std::move(args));
    EXPECT_TRUE(out.resolved) << out.value.dump();
    EXPECT_EQ(out.value, nullptr);
    // The command answers null and the results come as events; reading them before this wait could
    // miss some.
    wait_for_page_metadata_hydration();
    std::vector<std::string> ids;
    for (const EmittedEvent& e : h.app.events()) {
      EXPECT_EQ(e.event, "page-metadata-ready");
      EXPECT_EQ(e.target, "");
      ids.push_back(e.payload.at("id"));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

TEST_F(HydratePageMetadata, AnnouncesEachRequestedPageOnceWithTheRequestGeneration) {
  // Set before the call, because the payload must carry the generation that was current at the
  // request.
  h.state->vault_generation->store(41);
  put_page({.id = kIdA, .title = "a", .folder_id = kFolder1, .created_at = "c", .updated_at = "u"});
  put_page({.id = kIdB, .title = "b"});
  // kIdA is asked for twice but may be announced once; a second event would make the sorted vector
  // three long.
  EXPECT_EQ(announced(Json{{"pageIds", {kIdA, kIdB, kIdA}}}), (std::vector<std::string>{kIdA, kIdB}));
  for (const EmittedEvent& e : h.app.events()) {
    if (e.payload.at("id") != kIdA) continue;
    EXPECT_EQ(e.payload, (Json{{"id", kIdA}, {"title", "a"}, {"folderId", kFolder1}, {"createdAt", "c"},
                               {"updatedAt", "u"}, {"generation", 41}}));
  }
}

TEST_F(HydratePageMetadata, WithoutIdsTakesEveryIdNamedFile) {
  put_page({.id = kIdA, .title = "a"});
  put_page({.id = kIdB, .title = "b"});
  // The stored id is well formed, but the choice goes by the file name, and "notes" is no id.
  put_page({.id = kIdC, .title = "not id named"}, "notes.json");
  EXPECT_EQ(announced(Json::object()), (std::vector<std::string>{kIdA, kIdB}));
}

TEST_F(HydratePageMetadata, NullIdsMeanEveryPage) {
  put_page({.id = kIdA, .title = "a"});
  EXPECT_EQ(announced(Json{{"pageIds", nullptr}}), (std::vector<std::string>{kIdA}));
}

TEST_F(HydratePageMetadata, AnEmptyListStartsNothing) {
  put_page({.id = kIdA, .title = "a"});
  // Null or a missing key means every page, while an empty array is a request for none.
  EXPECT_EQ(announced(Json{{"pageIds", Json::array()}}), std::vector<std::string>{});
}

TEST_F(HydratePageMetadata, AnnouncesTheIdStoredInTheFile) {
  put_page({.id = "stored-id", .title = "a"}, std::string(kIdA) + ".json");
  EXPECT_EQ(announced(Json{{"pageIds", {kIdA}}}), (std::vector<std::string>{"stored-id"}));
}

TEST_F(HydratePageMetadata, SaysNothingForInvalidIdsAndMissingFiles) {
  ::testing::internal::CaptureStderr();
  // "abcd" is not a well-formed id and kIdE has no file. Both pass without a log line, unlike a
  // file that exists but does not parse.
  EXPECT_EQ(announced(Json{{"pageIds", {"abcd", kIdE}}}), std::vector<std::string>{});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(HydratePageMetadata, LogsPagesThatAreNotWholePageFiles) {
  // Enough for the listing, not for a page file: no content.
  put_file(pages() / (std::string(kIdA) + ".json"), R"({"schemaVersion":1,"id":"x","title":"t","createdAt":"a","updatedAt":"b"})");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(announced(Json{{"pageIds", {kIdA}}}), std::vector<std::string>{});
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[vault] Skipping invalid page JSON at "), std::string::npos) << log;
  EXPECT_NE(log.find("missing field `content`"), std::string::npos) << log;
}

TEST_F(HydratePageMetadata, JobsOfAnEarlierVaultReadNothing) {
  put_page({.id = kIdA, .title = "a"});
  h.state->vault_generation->store(3);
  // The last field is the generation the job belongs to. With 2 against the vault's 3 the job is
  // stale and announces nothing; the same job with 3, below, announces its page.
  spawn_page_metadata_hydration(HydrationJob{&h.app, root, kIdA, h.state->vault_generation, 2});
  wait_for_page_metadata_hydration();
  EXPECT_TRUE(h.app.events().empty());
  spawn_page_metadata_hydration(HydrationJob{&h.app, root, kIdA, h.state->vault_generation, 3});
  wait_for_page_metadata_hydration();
  EXPECT_EQ(h.app.events().size(), 1u);
}

TEST_F(HydratePageMetadata, ManyPagesAllArriveThroughTheBoundedPool) {
  std::vector<std::string> ids;
  for (int i = 0; i < 200; ++i) {
    // Room for the 36 characters of an id and the closing zero byte.
    char id[37];
    // Eight zero-padded hex digits keep the ids distinct and ascending as text: 10 gives 0000000a
    // and 199 gives 000000c7.
    std::snprintf(id, sizeof id, "%08x-0000-4000-8000-000000000000", i);
    ids.push_back(id);
    put_page({.id = id, .title = "p"});
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(announced(Json::object()), ids);
}

TEST_F(HydratePageMetadata, FailsWhenThePagesDirectoryCannotBeListed) {
  fs::remove_all(pages());
  // Called directly, since announced() expects success. The listing failure must reach the caller
  // as the command's own error.
  auto out = h.call("hydrate_page_metadata", Json::object());
  EXPECT_TRUE(out.is_error("IoError"));
  EXPECT_TRUE(out.message().starts_with("Failed to read pages directory: ")) << out.message();
  // With ids there is nothing to list, so nothing fails.
  EXPECT_TRUE(h.call("hydrate_page_metadata", Json{{"pageIds", {kIdA}}}).resolved);
}

}  // namespace
}  // namespace velmor
