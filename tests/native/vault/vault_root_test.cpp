/*
 * Follows the vault root through the three commands that answer or set it: get_vault, set_vault
 * and init_default_vault. Each test starts with no root stored, calls a command and checks four
 * things as needed: the answer, the stored root, the generation counter and the directories on
 * disk. Of the three, only init_default_vault raises the generation in these tests. Before
 * set_vault is called, the folder is registered through choose. Failures must leave the stored
 * root unset, and the commands differ in whether they pass on a layout error or wrap it.
 */
#include <gtest/gtest.h>

#include "order/page_order.h"
#include "support/fake_app.h"
#include "vault/vault_paths.h"
#include "vault_test_util.h"

namespace velmor {
namespace {

using testing::CallOutcome;
using testing::CommandHarness;

TEST(VaultGetVault, FallsBackToTheDefaultVaultOnce) {
  CommandHarness h;
  CallOutcome out = h.call("get_vault");
  ASSERT_TRUE(out.resolved) << out.value;
  fs::path vault = h.data_dir / "vault";
  EXPECT_EQ(out.value, Json({{"vaultRoot", vault.string()}}));
  EXPECT_TRUE(fs::is_directory(vault / ".app/assets/derived/editor"));
  // Falling back to the default vault is no change of vault, so the generation stays put.
  EXPECT_EQ(h.state->vault_generation->load(), 0u);
  // A second layout would bring this directory back; its absence afterwards shows that none ran.
  fs::remove_all(vault / ".app/assets");
  EXPECT_EQ(h.call("get_vault").value, out.value);
  EXPECT_FALSE(fs::exists(vault / ".app/assets")) << "a stored root is answered without touching the disk";
}

TEST(VaultGetVault, ReportsAnUnusableDefault) {
  CommandHarness h;
  h.app.data_dir_error = "no home directory";
  CallOutcome out = h.call("get_vault");
  ASSERT_TRUE(out.is_error("InvalidVault"));
  EXPECT_EQ(out.message(), "Failed to resolve app data dir: no home directory");

  CommandHarness blocked;
  fs::create_directories(blocked.data_dir / "vault");
  // An ordinary file named .app makes the first step of the layout fail.
  testing::write_text(blocked.data_dir / "vault" / ".app", "");
  out = blocked.call("get_vault");
  ASSERT_TRUE(out.is_error("InvalidVault"));
  // get_vault wraps the layout's IoError as InvalidVault and puts its own words in front;
  // set_vault and init_default_vault pass the IoError on.
  EXPECT_EQ(out.message(), "Failed to initialize default vault: Failed to create app directory: File exists (os error 17)");
  // With the root still unset, a failed fallback is not mistaken for a stored vault.
  EXPECT_FALSE(blocked.state->vault_root.lock()->has_value());
}

TEST(VaultSetVault, RefusesWhatCannotBeAVault) {
  CommandHarness h;
  testing::write_text(h.temp.path() / "file", "x");
  fs::create_directory(h.temp.path() / "dir");
  struct Case {
    std::string path;
    const char* message;
  };
  // Relative paths are refused rather than resolved against the working directory, even "./"
  // followed by a full path. The NUL case passes its length, 11, to keep the bytes after the NUL;
  // cut off there, the path would name "dir", which exists and could be used.
  const Case cases[] = {
      {(h.temp.path() / "file").string(), "Selected path is not a directory"},
      {(h.temp.path() / "missing").string(), "Invalid folder: No such file or directory (os error 2)"},
      {"", "Invalid folder: the path must be an absolute path"},
      {(h.temp.path() / "dir").string() + std::string("\0/elsewhere", 11), "Invalid folder: path contains a NUL byte"},
      {".", "Invalid folder: the path must be absolute"},
      {"dir", "Invalid folder: the path must be absolute"},
      {"./" + (h.temp.path() / "dir").string(), "Invalid folder: the path must be absolute"},
  };
  for (const Case& c : cases) {
    h.choose(PathChoice::Folder, c.path);
    CallOutcome out = h.call("set_vault", Json{{"path", c.path}});
    ASSERT_TRUE(out.is_error("InvalidVault")) << c.path << ": " << out.value;
    EXPECT_EQ(out.message(), c.message);
  }
  EXPECT_FALSE(h.state->vault_root.lock()->has_value());
  // "dir" is where the NUL path would lead if it were cut short, so no layout may appear in it.
  EXPECT_FALSE(fs::exists(h.temp.path() / "dir" / ".app"));
  // The "." case would have laid out a vault in the working directory.
  EXPECT_FALSE(fs::exists(fs::current_path() / "velmor_pages"));
}

// The program's own folders are no vault, as system folders are not: pages would lie among the
// versions and settings, and the local-data reset would delete them. The default vault is the
// one folder inside them that is.
TEST(VaultSetVault, RefusesTheProgramsOwnFoldersButTheDefaultVault) {
  CommandHarness h;
  // The folders must exist, or the refusals below would be about a missing path instead.
  for (const fs::path& dir : {h.data_dir / "versions", h.data_dir / "vault", h.config_dir / "sub"}) fs::create_directories(dir);
  // The link lies outside the program's folders and is refused only if the check looks at where it
  // leads.
  fs::create_directory_symlink(h.data_dir, h.temp.path() / "link to data");
  const fs::path refused[] = {h.data_dir, h.data_dir / "versions", h.config_dir, h.config_dir / "sub",
                              h.temp.path() / "link to data"};
  for (const fs::path& path : refused) {
    h.choose(PathChoice::Folder, path);
    CallOutcome out = h.call("set_vault", Json{{"path", path.string()}});
    ASSERT_TRUE(out.is_error("InvalidVault")) << path << ": " << out.value;
    EXPECT_EQ(out.message(), "Invalid folder: Velmor's own folders cannot be a vault") << path;
    EXPECT_FALSE(fs::exists(path / "velmor_pages")) << path;
  }
  EXPECT_FALSE(h.state->vault_root.lock()->has_value());

  // This folder lies inside data_dir too, like the refused "versions", but it is the default
  // vault.
  h.choose(PathChoice::Folder, h.data_dir / "vault");
  CallOutcome out = h.call("set_vault", Json{{"path", (h.data_dir / "vault").string()}});
  ASSERT_TRUE(out.resolved) << out.value;
  // The first star goes through the lock guard to the optional, the second to the path in it.
  EXPECT_EQ(**h.state->vault_root.lock(), fs::canonical(h.data_dir / "vault"));
}

TEST(VaultSetVault, AdoptsTheCanonicalFolderAndRepairsItsOrderFiles) {
  CommandHarness h;
  fs::path real = h.temp.path() / "real";
  fs::create_directories(real / "velmor_pages");
  // B is written before A, so the order expected below, A then B, cannot come from the order of
  // creation.
  testing::write_text(real / "velmor_pages" / (std::string(testing::kPageB) + ".json"), "{}");
  testing::write_text(real / "velmor_pages" / (std::string(testing::kPageA) + ".json"), "{}");
  fs::create_directory_symlink(real, h.temp.path() / "link");

  h.choose(PathChoice::Folder, h.temp.path() / "link");
  // The path goes through a link and ends in "/.", so the stored root matches only if both are
  // resolved.
  CallOutcome out = h.call("set_vault", Json{{"path", (h.temp.path() / "link" / "." ).string()}});
  ASSERT_TRUE(out.resolved) << out.value;
  fs::path canonical = fs::canonical(real);
  EXPECT_EQ(out.value, Json({{"vaultRoot", canonical.string()}}));
  EXPECT_EQ(**h.state->vault_root.lock(), canonical);
  // Unlike init_default_vault, set_vault leaves the generation as it is.
  EXPECT_EQ(h.state->vault_generation->load(), 0u);
  EXPECT_TRUE(fs::is_directory(real / ".app/trash_folders"));
  // No order file existed: the ids come from the page file names, so "{}" is enough as page
  // content.
  EXPECT_EQ(read_page_order_from_disk(canonical).order.root, (IdList{testing::kPageA, testing::kPageB}));
  EXPECT_EQ(testing::read_text(real / ".app/trash-order.json"), "[]");
}

TEST(VaultSetVault, ALayoutFailureIsAnsweredUnchanged) {
  CommandHarness h;
  fs::create_directories(h.temp.path() / "v");
  // The .app step succeeds and the pages step meets this file.
  testing::write_text(h.temp.path() / "v" / "velmor_pages", "");
  h.choose(PathChoice::Folder, h.temp.path() / "v");
  CallOutcome out = h.call("set_vault", Json{{"path", (h.temp.path() / "v").string()}});
  ASSERT_TRUE(out.is_error("IoError")) << out.value;
  EXPECT_EQ(out.message(), "Failed to create pages directory: File exists (os error 17)");
}

TEST(VaultInitDefaultVault, StoresTheLocalVaultAndRaisesTheGeneration) {
  CommandHarness h;
  fs::path vault = h.data_dir / "vault";
  fs::create_directories(vault / "velmor_pages");
  // Again written out of order: C first, then A, while the repaired order is A, C.
  testing::write_text(vault / "velmor_pages" / (std::string(testing::kPageC) + ".json"), "{}");
  testing::write_text(vault / "velmor_pages" / (std::string(testing::kPageA) + ".json"), "{}");

  CallOutcome out = h.call("init_default_vault");
  ASSERT_TRUE(out.resolved) << out.value;
  EXPECT_EQ(out.value, Json({{"vaultRoot", vault.string()}})) << "no warning key without a warning";
  EXPECT_EQ(h.state->vault_generation->load(), 1u);
  EXPECT_EQ(**h.state->vault_root.lock(), vault);
  EXPECT_TRUE(fs::is_directory(vault / ".app/assets/orphans"));
  EXPECT_EQ(read_page_order_from_disk(vault).order.root, (IdList{testing::kPageA, testing::kPageC}));

  // The generation rises on every successful call, even when the root stays the same.
  ASSERT_TRUE(h.call("init_default_vault").resolved);
  EXPECT_EQ(h.state->vault_generation->load(), 2u);
}

TEST(VaultInitDefaultVault, FailuresLeaveTheRootAndGenerationAlone) {
  CommandHarness h;
  h.app.data_dir_error = "unresolvable";
  CallOutcome out = h.call("init_default_vault");
  ASSERT_TRUE(out.is_error("InvalidVault"));
  EXPECT_EQ(out.message(), "Failed to resolve app data dir: unresolvable");

  CommandHarness blocked;
  fs::create_directories(blocked.data_dir);
  // The vault path itself is a file, so nothing can be created beneath it. Below, only the start
  // of the message is compared, leaving out the system's own error text.
  testing::write_text(blocked.data_dir / "vault", "");
  out = blocked.call("init_default_vault");
  ASSERT_TRUE(out.is_error("IoError")) << out.value;
  EXPECT_TRUE(out.message().starts_with("Failed to create app directory: ")) << out.message();
  EXPECT_EQ(blocked.state->vault_generation->load(), 0u);
  EXPECT_FALSE(blocked.state->vault_root.lock()->has_value());

  // When the lock on the root is poisoned the root cannot be stored, and the generation must not
  // rise without it.
  CommandHarness poisoned;
  poisoned.state->vault_root.mark_poisoned_for_test();
  out = poisoned.call("init_default_vault");
  ASSERT_TRUE(out.is_error("InvalidVault"));
  EXPECT_EQ(out.message(), "Folder state unavailable");
  EXPECT_EQ(poisoned.state->vault_generation->load(), 0u);
}

}  // namespace
}  // namespace velmor
