/*
 * Checks the import of a chosen folder into the current vault: which layouts are accepted, what is
 * counted or skipped, and what stays behind when something fails. Each test fills a source folder,
 * passes it through the harness's migrate(), and compares the answer's counts with the files in
 * the vault's pages folder. The rule behind most of them is that a file already in the vault stays
 * as it is; the one exception is a page cut short, which is replaced after its bytes are kept
 * aside.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "order/page_order.h"
#include "shell/file_system.h"
#include "sync/migrate_vault.h"
#include "sync_fixture.h"

namespace velmor {
namespace {

using testing::CallOutcome;
using testing::kFolderF;
using testing::kPageA;
using testing::kPageB;
using testing::kPageC;

// Starts with an empty local vault, laid out before it becomes the root, and a separate empty
// source folder. The source has no pages folder yet, because its layout is what the tests vary.
struct MigrateHarness : testing::SyncHarness {
  MigrateHarness() {
    (void)ensure_vault_layout(local_vault());
    set_vault_root(local_vault());
    source = temp.path() / "old";
    fs::create_directories(source);
  }
  fs::path note(const fs::path& dir, const std::string& id) { return dir / (id + ".json"); }
  // Marks the path as the folder the user picked and then runs the command with the same path.
  // Every import in these tests goes through this pair of steps.
  CallOutcome migrate(const fs::path& path) {
    choose(PathChoice::Folder, path);
    return call("migrate_vault", Json{{"path", path.string()}});
  }
  fs::path pages() { return local_vault() / "velmor_pages"; }
  fs::path source;
};

TEST(MigrateVault, ImportsAVaultWithoutReplacingAnything) {
  MigrateHarness h;
  fs::path src_pages = h.source / "velmor_pages";
  fs::create_directories(src_pages / "sub");
  testing::write_text(h.note(src_pages, kPageA), testing::page_json(kPageA, "imported"));
  testing::write_text(h.note(src_pages, kPageB), testing::page_json(kPageB, "theirs"));
  testing::write_text(src_pages / "sub" / "deep.json", "{}");
  fs::create_directories(h.source / ".app/assets/blobs");
  testing::write_text(h.source / ".app/assets/blobs/ab", "img");
  // The same id exists on both sides with different text, so this page is the one that must be
  // skipped.
  testing::write_text(h.note(h.pages(), kPageB), testing::page_json(kPageB, "mine"));

  auto out = h.migrate(h.source);
  ASSERT_TRUE(out.resolved) << out.value;
  // Three files arrive (kPageA, deep.json and the blob) but the count is 2, so not everything
  // copied is counted. The one skipped is kPageB.
  EXPECT_EQ(out.value, Json({{"success", true}, {"importedCount", 2}, {"skippedCount", 1}}));
  EXPECT_EQ(testing::read_text(h.note(h.pages(), kPageB)), testing::page_json(kPageB, "mine"));
  EXPECT_TRUE(fs::exists(h.pages() / "sub" / "deep.json"));
  EXPECT_TRUE(fs::exists(h.local_vault() / ".app/assets/blobs/ab"));
  auto order = read_page_order_from_disk(h.local_vault()).order.root;
  // The pages folder now holds three JSON files, but the one in "sub" gets no place in the order;
  // only the two at the top level do.
  EXPECT_EQ(order.size(), 2u) << "the order files take in the imported pages";
}

TEST(MigrateVault, FindsTheNotesInEachKindOfFolder) {
  // arrange gets the harness as an argument because each row's folders exist only once its own
  // harness is built.
  struct Case {
    const char* name;
    std::function<fs::path(MigrateHarness&)> arrange;  // answers the folder to select
    std::optional<std::uint32_t> imported;              // none: refused
    const char* message;
  };
  // The child vault shows that the search also looks below the selected folder and takes "pages"
  // as a name for the notes folder. The last two rows refuse an overlap in both directions: the
  // vault itself and a folder that contains it.
  const Case cases[] = {
      {"pages folder of JSON files",
       [](MigrateHarness& h) {
         testing::write_text(h.note(h.source, kPageA), testing::page_json(kPageA, "a"));
         testing::write_text(h.source / "notes.JSON", "not a page");
         testing::write_text(h.source / ".json", "{}");
         return h.source;
       },
       2, nullptr},
      {"child vault",
       [](MigrateHarness& h) {
         fs::create_directories(h.source / "inner/pages");
         testing::write_text(h.note(h.source / "inner/pages", kPageC), "{}");
         return h.source;
       },
       1, nullptr},
      {"nothing there", [](MigrateHarness& h) { return h.source; }, std::nullopt, "No velmor notes found at that location"},
      {"a file",
       [](MigrateHarness& h) {
         testing::write_text(h.source / "f", "");
         return h.source / "f";
       },
       std::nullopt, "Selected path is not a directory"},
      {"missing", [](MigrateHarness& h) { return h.source / "gone"; }, std::nullopt,
       "Invalid folder: No such file or directory (os error 2)"},
      {"the current vault", [](MigrateHarness& h) { return h.local_vault(); }, std::nullopt,
       "The selected folder overlaps the current vault"},
      {"a folder holding the current vault", [](MigrateHarness& h) { return h.data_dir; }, std::nullopt,
       "The selected folder overlaps the current vault"},
  };
  for (const Case& c : cases) {
    MigrateHarness h;
    fs::path selected = c.arrange(h);
    auto out = h.migrate(selected);
    if (!c.imported) {
      // All refusals share one code, even that of a missing folder, so the message is what tells
      // them apart.
      ASSERT_TRUE(out.is_error("InvalidVault")) << c.name << ": " << out.value;
      EXPECT_EQ(out.message(), c.message) << c.name;
      continue;
    }
    ASSERT_TRUE(out.resolved) << c.name << ": " << out.value;
    EXPECT_EQ(out.value["importedCount"], *c.imported) << c.name;
  }
}

TEST(MigrateVault, APageFolderImportPutsPagesAtTheTopLevel) {
  MigrateHarness h;
  PageFile page = testing::sample_page(kPageA, "in a folder");
  // The id refers to a folder of the place the page came from. A bare folder of pages brings no
  // list of folders along, so the id must be cleared on import, while the rest of the page, such
  // as its title, is kept.
  page.folder_id = kFolderF;
  testing::write_text(h.note(h.source, kPageA), page_file_pretty_text(page));
  ASSERT_TRUE(h.migrate(h.source).resolved);
  PageFile imported = read_page_file(testing::read_text(h.note(h.pages(), kPageA)));
  EXPECT_EQ(imported.folder_id, std::nullopt);
  EXPECT_EQ(imported.title, "in a folder");
}

TEST(MigrateVault, LinksNeverLeadOutOfTheChosenFolder) {
  MigrateHarness h;
  // A second temporary folder, so the links made below really leave the source.
  testing::TempDir elsewhere;
  fs::create_directories(elsewhere.path() / "secret");
  testing::write_text(elsewhere.path() / "secret" / "s.json", "{}");
  testing::write_text(elsewhere.path() / "passwd.json", "{}");
  fs::path src_pages = h.source / "velmor_pages";
  fs::create_directories(src_pages);
  testing::write_text(h.note(src_pages, kPageA), "{}");
  // Three kinds of link: to a folder outside, to a file outside, and to a file within the source.
  // Only the last may be imported, since its target belongs to what the user chose.
  fs::create_directory_symlink(elsewhere.path() / "secret", src_pages / "linked-dir");
  fs::create_symlink(elsewhere.path() / "passwd.json", src_pages / "outside.json");
  fs::create_symlink(h.note(src_pages, kPageA), src_pages / "inside.json");
  auto out = h.migrate(h.source);
  ASSERT_TRUE(out.resolved) << out.value;
  EXPECT_EQ(out.value["importedCount"], 2) << "the note and the link to it";
  EXPECT_FALSE(fs::exists(h.pages() / "linked-dir"));
  EXPECT_FALSE(fs::exists(h.pages() / "outside.json"));
  EXPECT_EQ(testing::read_text(h.pages() / "inside.json"), "{}");
}

TEST(MigrateVault, ReplacesATornPageAnEarlierImportLeftAndNothingElse) {
  // Both kinds of source: a vault (its pages folder merged) and a folder of JSON files.
  for (bool vault_source : {true, false}) {
    MigrateHarness h;
    fs::path src_pages = vault_source ? h.source / "velmor_pages" : h.source;
    fs::create_directories(src_pages);
    testing::write_text(h.note(src_pages, kPageA), testing::page_json(kPageA, "whole"));
    testing::write_text(h.note(src_pages, kPageB), testing::page_json(kPageB, "theirs"));
    testing::write_text(src_pages / "notes.json", "not a page");
    // The first 40 characters of the page, as an interrupted copy would leave it: the right name,
    // but JSON that breaks off.
    const std::string torn = testing::page_json(kPageA, "whole").substr(0, 40);
    testing::write_text(h.note(h.pages(), kPageA), torn);
    testing::write_text(h.note(h.pages(), kPageB), testing::page_json(kPageB, "mine"));
    // This is no readable page either, but its name is no page id, so it must not be taken for a
    // damaged page and replaced.
    testing::write_text(h.pages() / "notes.json", "mine, not a page either");
    auto out = h.migrate(h.source);
    ASSERT_TRUE(out.resolved) << out.value;
    // kPageA replaces its torn version and counts as imported; kPageB and notes.json are both
    // present already and count as skipped, which makes 1 and 2.
    EXPECT_EQ(out.value, Json({{"success", true}, {"importedCount", 1}, {"skippedCount", 2}})) << vault_source;
    EXPECT_EQ(testing::read_text(h.note(h.pages(), kPageA)), testing::page_json(kPageA, "whole")) << vault_source;
    EXPECT_EQ(testing::read_text(h.note(h.pages(), kPageB)), testing::page_json(kPageB, "mine")) << vault_source;
    EXPECT_EQ(testing::read_text(h.pages() / "notes.json"), "mine, not a page either") << vault_source;
    // The damaged page's bytes are kept aside, as a conflict's losing copy is.
    std::vector<std::string> kept;
    for (const auto& name : testing::names_in(h.pages())) {
      EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
      if (name.starts_with(std::string(kPageA) + "-conflict-")) kept.push_back(name);
    }
    // Exactly one copy is kept, and it holds the torn bytes unchanged, so the replacement destroys
    // nothing.
    ASSERT_EQ(kept.size(), 1u) << vault_source;
    EXPECT_EQ(testing::read_text(h.pages() / kept[0]), torn) << vault_source;
  }
}

TEST(MigrateVault, AFullDiskLeavesNoPartialPage) {
  auto arrange = [](MigrateHarness& h) {
    fs::create_directories(h.source / "velmor_pages");
    // A text of 20000 characters makes the page large enough that a write cut short would leave a
    // plainly partial file.
    testing::write_text(h.note(h.source / "velmor_pages", kPageA), testing::page_json(kPageA, std::string(20000, 'a')));
  };
  std::size_t calls = 0;
  {
    MigrateHarness h;
    arrange(h);
    // Lets every call through and counts them, which gives the loop below its end.
    FaultyFileSystem counting;
    set_file_system_for_testing(&counting);
    ASSERT_TRUE(h.migrate(h.source).resolved);
    set_file_system_for_testing(nullptr);
    calls = counting.calls();
  }
  int fired = 0;
  // Each call fails once in both modes, outright and, for writes, after part of the bytes, each
  // time with a new vault.
  for (std::size_t nth = 1; nth <= calls; ++nth) {
    for (auto mode : {FaultyFileSystem::Mode::Fail, FaultyFileSystem::Mode::WriteShortThenFail}) {
      MigrateHarness h;
      arrange(h);
      FaultyFileSystem faulty;
      faulty.arm(nth, ENOSPC, mode);
      set_file_system_for_testing(&faulty);
      auto out = h.migrate(h.source);
      set_file_system_for_testing(nullptr);
      if (!faulty.fired()) continue;
      ++fired;
      const std::string where = "call " + std::to_string(nth) + " (" + faulty.fired_operation() + ")";
      const fs::path page = h.note(h.pages(), kPageA);
      // A page that is there must equal its source byte for byte, even if the command reports an
      // error, because the failure may come after the page was put in place. A page that is not
      // there must never go with a reported success.
      if (fs::exists(page))
        EXPECT_EQ(testing::read_text(page), testing::read_text(h.note(h.source / "velmor_pages", kPageA))) << where;
      else
        EXPECT_FALSE(out.resolved) << where;
      for (const auto& name : testing::names_in(h.pages())) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << where;
    }
  }
  // Shows that failures were really triggered, since runs without one skip every check.
  EXPECT_GT(fired, 0);
}

}  // namespace
}  // namespace velmor
