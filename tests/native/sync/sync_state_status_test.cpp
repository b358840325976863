/*
 * Checks the record of whether sync is on, and the status worked out from it. The first tests read
 * and write sync_state.json directly, and the next ones ask whether the cloud container can be
 * used. The last group combines the record, the container and the current vault root into a cached
 * status, which refresh_cached_icloud_sync_status fills and get_icloud_sync_status returns. That
 * cache also decides whether icloud-status-changed is sent, so those tests depend on the order of
 * their refreshes.
 */
#include <gtest/gtest.h>

#include "sync/icloud_status.h"
#include "sync/sync_state.h"
#include "sync_fixture.h"

namespace velmor {
namespace {

using testing::SyncHarness;

// A missing file reads as sync off, while a file that is there but cannot be understood is an
// error. Treating damage as "off" would hide that the notes may live in the cloud vault.
TEST(SyncState, ReadsEveryFormTheFileCanTake) {
  struct Case {
    const char* text;  // nullptr: no file
    bool ok;
    SyncStateFile expected;
    const char* error_prefix;
  };
  // icloudEnabled is required and must be a boolean, a null path counts as no path, and unknown
  // keys are ignored. A repeated key is an error even for switchedAtUnixMs, whose wrong type is
  // forgiven.
  const Case cases[] = {
      {nullptr, true, {false, std::nullopt}, nullptr},
      {R"({"icloudEnabled": true})", true, {true, std::nullopt}, nullptr},
      {R"({"icloudEnabled": false, "icloudPath": null})", true, {false, std::nullopt}, nullptr},
      {R"({"icloudEnabled": true, "icloudPath": "/c/Documents", "other": 1})", true, {true, "/c/Documents"}, nullptr},
      {R"({"icloudEnabled": true, "icloudPath": "/c", "switchedAtUnixMs": 1765000000123})", true,
       {true, "/c", 1765000000123}, nullptr},
      // The moment only guides turning sync off; a wrong one does not make the record unusable.
      {R"({"icloudEnabled": true, "switchedAtUnixMs": "soon"})", true, {true, std::nullopt}, nullptr},
      {R"({"icloudEnabled": true, "switchedAtUnixMs": 1, "switchedAtUnixMs": 2})", false, {},
       "Failed to parse iCloud sync state: "},
      {R"({"icloudPath": "/c"})", false, {}, "Failed to parse iCloud sync state: "},
      {R"({"icloudEnabled": "yes"})", false, {}, "Failed to parse iCloud sync state: "},
      {R"({"icloudEnabled": true, "icloudEnabled": false})", false, {}, "Failed to parse iCloud sync state: "},
      {"not json", false, {}, "Failed to parse iCloud sync state: "},
  };
  for (const Case& c : cases) {
    SyncHarness h;
    if (c.text) h.write_sync_state_file(c.text);
    auto read = read_sync_state(h.app);
    // Stops the test on a mismatch, because the lines below take either the value or the error,
    // and only one of them is there.
    ASSERT_EQ(read.ok(), c.ok) << (c.text ? c.text : "(none)");
    if (c.ok) {
      EXPECT_EQ(*read, c.expected) << c.text;
    } else {
      EXPECT_EQ(read.error().code, "ICloudUnavailable");
      // Only the start is compared, since the rest of the message depends on what was wrong with
      // the text.
      EXPECT_TRUE(read.error().message.starts_with(c.error_prefix)) << read.error().message;
    }
  }
}

// Something is there but cannot be read as a file, so the answer is neither "no file, sync off"
// nor a parse error: the code is IoError, not ICloudUnavailable.
TEST(SyncState, ADirectoryInItsPlaceIsAReadError) {
  SyncHarness h;
  fs::create_directories(h.data_dir / "sync_state.json");
  auto read = read_sync_state(h.app);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().code, "IoError");
  EXPECT_TRUE(read.error().message.starts_with("Failed to read iCloud sync state: ")) << read.error().message;
}

// Writes three records over each other and compares the bytes. Keys without a value are left out
// instead of written as null, the accented letter stays as plain UTF-8 with no escape, and turning
// sync off can keep the path.
TEST(SyncState, WritesItsExactTextThroughARename) {
  SyncHarness h;
  ASSERT_TRUE(write_sync_state(h.app, {false, std::nullopt}).ok());
  EXPECT_EQ(testing::read_text(h.data_dir / "sync_state.json"), "{\n  \"icloudEnabled\": false\n}");
  ASSERT_TRUE(write_sync_state(h.app, {true, "/c/D\xC3\xA9/Documents"}).ok());
  EXPECT_EQ(testing::read_text(h.data_dir / "sync_state.json"),
            "{\n  \"icloudEnabled\": true,\n  \"icloudPath\": \"/c/D\xC3\xA9/Documents\"\n}");
  EXPECT_EQ(testing::names_in(h.data_dir), std::vector<std::string>{"sync_state.json"}) << "no temporary file left";
  EXPECT_EQ(*read_sync_state(h.app), (SyncStateFile{true, "/c/D\xC3\xA9/Documents"}));
  ASSERT_TRUE(write_sync_state(h.app, {false, "/c", 1765000000123}).ok());
  EXPECT_EQ(testing::read_text(h.data_dir / "sync_state.json"),
            "{\n  \"icloudEnabled\": false,\n  \"icloudPath\": \"/c\",\n  \"switchedAtUnixMs\": 1765000000123\n}");
}

TEST(CheckIcloudAvailable, AnswersFromTheContainer) {
  enum class Docs { NoAccount, Missing, Directory, File };
  struct Case {
    Docs docs;
    Json expected;
  };
  // A missing documents folder still counts as available, because only the container has to exist.
  // A plain file in its place does not, since no folder can be made there.
  const Case cases[] = {
      {Docs::NoAccount, {{"available", false}, {"reason", "iCloud is not signed in"}}},
      {Docs::Missing, {{"available", true}, {"reason", nullptr}}},
      {Docs::Directory, {{"available", true}, {"reason", nullptr}}},
      {Docs::File,
       {{"available", false},
        {"reason", "iCloud container not found \xE2\x80\x94 check your Apple Developer provisioning"}}},
  };
  for (const Case& c : cases) {
    // The argument says whether the harness starts signed in; only NoAccount starts without a
    // container.
    SyncHarness h(c.docs != Docs::NoAccount);
    if (c.docs == Docs::Directory) fs::create_directories(h.docs());
    if (c.docs == Docs::File) testing::write_text(h.docs(), "");
    auto out = h.call("check_icloud_available");
    ASSERT_TRUE(out.resolved);
    EXPECT_EQ(out.value, c.expected) << static_cast<int>(c.docs);
  }
}

TEST(CheckIcloudAvailable, ReadsTheContainerFolderFromTheEnvironment) {
  testing::TempDir dir;
  EnvCloudContainer container;
  ::setenv("VELMOR_CLOUD_CONTAINER", dir.path().c_str(), 1);
  EXPECT_EQ(container.root(), dir.path().string());
  ::setenv("VELMOR_CLOUD_CONTAINER", (dir.path() / "gone").c_str(), 1);
  // The same container object gives a new answer after each change to the variable, so the root is
  // looked up on each call and not kept from the first.
  EXPECT_EQ(container.root(), std::nullopt) << "a missing folder is not signed in";
  ::unsetenv("VELMOR_CLOUD_CONTAINER");
  EXPECT_EQ(container.root(), std::nullopt);
}

TEST(IcloudStatus, RefreshCoversTheFallbackCases) {
  enum class Root { None, Local, Cloud };
  struct Case {
    const char* name;
    bool signed_in;
    bool sync_on;
    bool docs_is_file;  // makes the container unusable while signed in
    Root root;
    bool path_known;
    bool available;
    bool fallback;
  };
  // With sync off the path comes from the container, so without an account it is null; with sync
  // on the recorded path is reported even when the container is unreachable. The fallback flag
  // needs sync on, an unusable container and a vault root that is not the cloud one. A root not
  // set yet counts as fallback, while the last case, already on the cloud root, does not.
  const Case cases[] = {
      {"sync off, signed in", true, false, false, Root::None, true, true, false},
      {"sync off, no account", false, false, false, Root::None, false, false, false},
      {"sync on, unreachable, local root", false, true, false, Root::Local, true, false, true},
      {"sync on, unreachable, no root yet", false, true, false, Root::None, true, false, true},
      {"sync on, unusable, cloud root", true, true, true, Root::Cloud, true, false, false},
  };
  for (const Case& c : cases) {
    SyncHarness h(c.signed_in);
    fs::path stored = h.docs();
    // Written only when sync is on, so the first two cases also cover a missing state file.
    if (c.sync_on) h.write_sync_state_file(sync_state_text({true, stored.string()}));
    if (c.docs_is_file) testing::write_text(h.docs(), "");
    if (c.root == Root::Local) h.set_vault_root(h.local_vault());
    if (c.root == Root::Cloud) h.set_vault_root(stored);
    auto status = refresh_cached_icloud_sync_status(h.app, *h.state, true);
    ASSERT_TRUE(status.ok()) << c.name;
    Json expected{{"enabled", c.sync_on},
                  {"icloudPath", c.path_known ? Json(stored.string()) : Json(nullptr)},
                  {"available", c.available},
                  {"usingLocalFallback", c.fallback}};
    EXPECT_EQ(testing::plain_json(*status), expected) << c.name;
    // The command has to give the same answer as the refresh just made, with nothing changed in
    // between.
    EXPECT_EQ(h.call("get_icloud_sync_status").value, expected) << c.name;
  }
}

TEST(IcloudStatus, SendsItsEventOnlyOnAChange) {
  SyncHarness h;
  // Fills the cache without sending anything, so that the next refresh has an equal status to
  // compare with.
  ASSERT_TRUE(refresh_cached_icloud_sync_status(h.app, *h.state, false).ok());
  EXPECT_TRUE(h.payloads("icloud-status-changed").empty()) << "the setup refresh sends nothing";
  ASSERT_TRUE(refresh_cached_icloud_sync_status(h.app, *h.state, true).ok());
  EXPECT_TRUE(h.payloads("icloud-status-changed").empty()) << "nothing changed";

  // Signing out turns available from true to false, which is the one change behind the first
  // event.
  h.container->set(std::nullopt);
  ASSERT_TRUE(refresh_cached_icloud_sync_status(h.app, *h.state, true).ok());
  ASSERT_EQ(h.payloads("icloud-status-changed").size(), 1u);
  EXPECT_EQ(h.payloads("icloud-status-changed")[0]["available"], false);

  h.state->icloud_status.lock()->using_local_fallback = true;
  // Copied out so that the lock is not held during the call below. The same three values are
  // passed back, so the cleared fallback flag is the only difference and accounts for the second
  // event.
  auto cached = *h.state->icloud_status.lock();
  prime_cached_icloud_sync_status(h.app, *h.state, cached.enabled, cached.icloud_path, cached.available);
  EXPECT_EQ(h.payloads("icloud-status-changed").size(), 2u) << "clearing the fallback flag is a change";
  EXPECT_FALSE(h.state->icloud_status.lock()->using_local_fallback);
}

TEST(IcloudStatus, ADamagedStateFileLeavesTheCacheAsItWas) {
  SyncHarness h;
  // Puts a good status with available true into the cache, which the failed refresh below must
  // leave in place.
  ASSERT_TRUE(refresh_cached_icloud_sync_status(h.app, *h.state, false).ok());
  h.write_sync_state_file("{");
  auto status = refresh_cached_icloud_sync_status(h.app, *h.state, true);
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.error().message.starts_with("Failed to parse iCloud sync state: "));
  EXPECT_TRUE(h.state->icloud_status.lock()->available);
  EXPECT_TRUE(h.payloads("icloud-status-changed").empty());

  // A poisoned cache makes the command fail instead of answering with a status that may be half
  // updated. This comes last because the checks above still read the cache.
  h.state->icloud_status.mark_poisoned_for_test();
  auto out = h.call("get_icloud_sync_status");
  ASSERT_TRUE(out.is_error("ICloudUnavailable"));
  EXPECT_EQ(out.message(), "iCloud status cache unavailable");
}

}  // namespace
}  // namespace velmor
