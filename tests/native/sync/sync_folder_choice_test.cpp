/*
 * Checks how the folder a user picks for sync is stored, refused and read back. The tests send
 * paths through the set_sync_folder and get_sync_folder commands, or write the stored file
 * themselves, and compare the result with what EnvCloudContainer gives as its root. The container
 * takes no arguments: it depends on the VELMOR_CLOUD_CONTAINER variable and on the directories
 * passed to set_sync_folder_config_dir, both shared by the whole process. The harness therefore
 * sets them up for each case and clears them afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "sync/sync_folder_choice.h"
#include "sync/sync_services.h"
#include "support/fake_app.h"
#include "../vault/vault_test_util.h"

namespace velmor {
namespace {

using testing::CommandHarness;

// The chosen folder is read from the harness's configuration directory; the environment is
// cleared so the machine running the tests does not decide.
struct FolderHarness : CommandHarness {
  FolderHarness() {
    ::unsetenv("VELMOR_CLOUD_CONTAINER");
    set_sync_folder_config_dir(config_dir, data_dir);
    fs::create_directories(data_dir);
    chosen_dir = temp.path() / "Cloud Drive";
    fs::create_directories(chosen_dir);
  }
  ~FolderHarness() {
    ::unsetenv("VELMOR_CLOUD_CONTAINER");
    // Without this reset, a container made by a later test in the same process could still read
    // this harness's directory.
    set_sync_folder_config_dir(std::nullopt);
  }
  fs::path stored() const { return config_dir / kSyncFolderFileName; }
  fs::path chosen_dir;
};

// Goes through one choice from picking to removal, in an order that matters: the choice is made
// through a symlink, stored, overridden by the environment, and then its folder is deleted.
TEST(SyncFolderChoice, AChosenFolderIsStoredCanonicalAndBecomesTheContainer) {
  FolderHarness h;
  fs::create_symlink(h.chosen_dir, h.temp.path() / "link");
  h.choose(PathChoice::Folder, h.temp.path() / "link");
  EnvCloudContainer container;
  // Picking a folder is not enough; the container has no root until set_sync_folder has stored the
  // choice.
  EXPECT_EQ(container.root(), std::nullopt);

  auto out = h.call("set_sync_folder", Json{{"path", (h.temp.path() / "link").string()}});
  ASSERT_TRUE(out.resolved) << out.text;
  // The path sent ends in "link" but the answer ends in "Cloud Drive": the link is resolved before
  // storing, so pointing it elsewhere later would not move the sync folder.
  EXPECT_EQ(out.value, (Json{{"path", h.chosen_dir.string()}, {"source", "chosen"}}));
  EXPECT_EQ(testing::read_text(h.stored()), "{\n  \"path\": \"" + h.chosen_dir.string() + "\"\n}");
  EXPECT_EQ(container.root(), h.chosen_dir.string());
  EXPECT_EQ(h.call("get_sync_folder").value, out.value);
  EXPECT_FALSE(h.app.events().empty()) << "the page hears the new availability";

  // The environment wins while it is set, even over a stored choice.
  fs::path env_dir = h.temp.path() / "env";
  fs::create_directories(env_dir);
  ::setenv("VELMOR_CLOUD_CONTAINER", env_dir.c_str(), 1);
  EXPECT_EQ(container.root(), env_dir.string());
  EXPECT_EQ(h.call("get_sync_folder").value, (Json{{"path", env_dir.string()}, {"source", "environment"}}));

  // A chosen folder removed later means not signed in, as a missing container does.
  ::unsetenv("VELMOR_CLOUD_CONTAINER");
  // The variable has to be unset first, since env_dir still exists and would go on answering as
  // the root.
  fs::remove_all(h.chosen_dir);
  EXPECT_EQ(container.root(), std::nullopt);
}

TEST(SyncFolderChoice, RefusesWhatCannotBeTheSyncFolder) {
  struct Case {
    const char* name;
    // Runs on a fresh harness before the command, so it can also create files, set the variable or
    // mark sync as on.
    std::function<std::string(FolderHarness&)> prepare;  // returns the path sent
    const char* message_part;
  };
  // Apart from the first two, each case picks its path with choose() first; otherwise it would be
  // refused as not chosen and never reach the rule it tests. The relative path is not chosen
  // either, so its message also shows that this check is reported first.
  const Case cases[] = {
      {"not chosen", [](FolderHarness& h) { return h.chosen_dir.string(); }, "was not chosen by the user"},
      {"relative", [](FolderHarness&) { return std::string("Cloud Drive"); }, "must be an absolute path"},
      {"missing",
       [](FolderHarness& h) {
         h.choose(PathChoice::Folder, h.temp.path() / "gone");
         return (h.temp.path() / "gone").string();
       },
       "does not exist"},
      {"a file",
       [](FolderHarness& h) {
         testing::write_text(h.temp.path() / "file", "x");
         h.choose(PathChoice::Folder, h.temp.path() / "file");
         return (h.temp.path() / "file").string();
       },
       "must be a folder"},
      {"a system folder",
       [](FolderHarness& h) {
         h.choose(PathChoice::Folder, "/usr");
         return std::string("/usr");
       },
       "system folder"},
      {"inside the data directory",
       [](FolderHarness& h) {
         // Created first, so that the refusal comes from where the folder is and not from its
         // absence.
         fs::create_directories(h.data_dir / "vault");
         h.choose(PathChoice::Folder, h.data_dir / "vault");
         return (h.data_dir / "vault").string();
       },
       "own folders"},
      {"holding the data directory",
       [](FolderHarness& h) {
         h.choose(PathChoice::Folder, h.data_dir.parent_path());
         return h.data_dir.parent_path().string();
       },
       "own folders"},
      {"named by the environment",
       [](FolderHarness& h) {
         ::setenv("VELMOR_CLOUD_CONTAINER", h.chosen_dir.c_str(), 1);
         // The very folder the variable names is refused too: while the variable is set, a stored
         // choice would have no effect.
         h.choose(PathChoice::Folder, h.chosen_dir);
         return h.chosen_dir.string();
       },
       "VELMOR_CLOUD_CONTAINER"},
      {"sync on",
       [](FolderHarness& h) {
         testing::write_text(h.data_dir / "sync_state.json", "{\n  \"icloudEnabled\": true\n}");
         h.choose(PathChoice::Folder, h.chosen_dir);
         return h.chosen_dir.string();
       },
       "Turn sync off"},
      {"switching",
       [](FolderHarness& h) {
         h.state->sync_in_progress->store(true);
         h.choose(PathChoice::Folder, h.chosen_dir);
         return h.chosen_dir.string();
       },
       "switch has finished"},
  };
  for (const Case& c : cases) {
    // A new harness for each case keeps the variable, the sync state file and the busy flag of one
    // case out of the next.
    FolderHarness h;
    std::string path = c.prepare(h);
    auto out = h.call("set_sync_folder", Json{{"path", path}});
    EXPECT_TRUE(out.is_error("InvalidSyncFolder")) << c.name << ": " << out.text;
    EXPECT_NE(out.message().find(c.message_part), std::string::npos) << c.name << ": " << out.message();
    // A refused path must leave nothing behind that a later read could take as the choice.
    EXPECT_FALSE(fs::exists(h.stored())) << c.name;
  }
}

TEST(SyncFolderChoice, ReadsOnlyAWellFormedFile) {
  struct Case {
    const char* text;  // nullptr: no file
    std::optional<std::string> expected;
  };
  // The path must be an absolute string in an object. A repeated key rejects the whole file
  // instead of letting the last value win, so "/a" followed by "/b" gives no folder. Whether the
  // folder exists is not checked here.
  const Case cases[] = {
      {nullptr, std::nullopt},
      {"{\"path\": \"/srv/cloud\"}", "/srv/cloud"},
      {"{\"path\": \"cloud\"}", std::nullopt},
      {"{\"path\": \"\"}", std::nullopt},
      {"{\"path\": 3}", std::nullopt},
      {"{\"path\": \"/a\", \"later\": true}", "/a"},  // keys a later version adds are skipped
      {"{\"path\": \"/a\", \"path\": \"/b\"}", std::nullopt},
      {"[\"/a\"]", std::nullopt},
      {"{\"path\": \"/a\"", std::nullopt},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    if (c.text) testing::write_text(dir.path() / kSyncFolderFileName, c.text);
    EXPECT_EQ(read_chosen_sync_folder(dir.path()), c.expected) << (c.text ? c.text : "(none)");
  }
}

// What set_sync_folder refuses is refused when read back: a file edited by hand (or kept from
// a version that stored it unchecked) must not make the root or the program's own folders what
// a sync client copies.
TEST(SyncFolderChoice, AStoredFolderIsHeldToTheSameRules) {
  FolderHarness h;
  fs::create_directories(h.data_dir / "vault");
  fs::create_directories(h.config_dir);
  // Gives the data directory a second name, so that a comparison of path text alone would let the
  // last refused cases through.
  fs::create_directory_symlink(h.data_dir, h.temp.path() / "link to data");
  struct Case {
    std::string path;
    bool taken;
  };
  // The refused paths include ones that only resolve to a forbidden place: "/etc/../" is the root,
  // and "link to data/vault" lies in the data directory. "not yet made" shows that a path inside
  // the data directory is refused even before it exists.
  const Case cases[] = {
      {"/", false},
      {"/usr/", false},
      {"/usr/share/cloud", false},
      {"/etc/../", false},
      {h.data_dir.string(), false},
      {(h.data_dir / "vault").string(), false},
      {(h.data_dir / "not yet made").string(), false},
      {h.data_dir.parent_path().string(), false},
      {h.config_dir.string(), false},
      {(h.temp.path() / "link to data").string(), false},
      {(h.temp.path() / "link to data" / "vault").string(), false},
      {h.chosen_dir.string(), true},
      {(h.temp.path() / "gone since").string(), true},  // a folder taken away stays the choice
      {"/srv/cloud", true},
  };
  // One container serves all cases, so root() has to notice that the stored file was rewritten
  // between calls.
  EnvCloudContainer container;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    testing::write_text(h.stored(), "{\n  \"path\": " + Json(c.path).dump() + "\n}");
    EXPECT_EQ(read_chosen_sync_folder(h.config_dir, h.data_dir), c.taken ? std::optional(c.path) : std::nullopt);
    const Json expected = c.taken ? Json{{"path", c.path}, {"source", "chosen"}} : Json{{"path", nullptr}, {"source", "none"}};
    EXPECT_EQ(h.call("get_sync_folder").value, expected);
    // Checked for refused paths only: a taken path may name a folder that does not exist, such as
    // "gone since", and then the container has no root either.
    if (!c.taken) EXPECT_EQ(container.root(), std::nullopt);
  }
}

}  // namespace
}  // namespace velmor
