// Named pipes, and other files that are not regular files, where the program reads its own
// files: each read answers at once with "Not a regular file", and a page or folder file of that
// kind is passed over as a damaged one is.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>

#include "listing/vault_fixture.h"
#include "shell/desktop_settings.h"
#include "shell/file_system.h"
#include "support/pipe_watch.h"
#include "sync/sync_folder_choice.h"
#include "sync/sync_state.h"

namespace velmor {
namespace {

using namespace velmor::testing;

// A laid-out vault with one page, and the program's folders.
struct PipeVault {
  // Uses EXPECT because googletest's fatal assertions return from the function and cannot be used
  // in a constructor.
  PipeVault() : root(h.temp.path() / "vault") {
    EXPECT_TRUE(ensure_vault_layout(root).ok());
    h.set_vault_root(root);
    fs::create_directories(h.config_dir);
    fs::create_directories(h.data_dir);
    PageFile page;
    page.id = kIdA;
    page.title = "Kept";
    page.created_at = page.updated_at = "2024-05-01T10:00:00+00:00";
    page.content = document("Kept");
    // The one sound page in the vault; the checks below look for it to show that a pipe beside it
    // does not spoil the listing or the search.
    put_file(pages_dir(root) / (std::string(kIdA) + ".json"), page_file_pretty_text(page));
  }
  // Has to be declared before `root`, whose initial value is built from the harness's temporary
  // folder.
  CommandHarness h;
  fs::path root;
};

// Each case puts a pipe where one kind of file is expected and then uses the code that reads it.
// The checks also pin what a reader does next: some pass the file over or fall back to a default,
// others report the error.
TEST(NonRegularFiles, ReadsOfAPipeAnswerAtOnce) {
  struct Case {
    const char* name;
    std::function<fs::path(PipeVault&)> place;  // where the pipe goes
    std::function<void(PipeVault&, const fs::path& pipe)> check;
    // Null means that no line is looked for in the log.
    const char* logged_kind = nullptr;  // the skip line expected: "page", "folder"
  };
  const Case cases[] = {
      {"through the file-system seam", [](PipeVault& v) { return v.h.temp.path() / "pipe.json"; },
       [](PipeVault&, const fs::path& pipe) {
         std::string bytes = "left";
         const int err = file_system().read_file(pipe, bytes);
         EXPECT_EQ(err, kNotRegularFile);
         EXPECT_EQ(os_error_text(err), "Not a regular file");
       }},
      {"a page", [](PipeVault& v) { return pages_dir(v.root) / (std::string(kIdB) + ".json"); },
       [](PipeVault& v, const fs::path& pipe) {
         // The folder holds the page kIdA and the pipe under kIdB, so a list of one shows that the
         // pipe was skipped without failing the call.
         CallOutcome listed = v.h.call("list_pages");
         ASSERT_TRUE(listed.resolved) << listed.value;
         ASSERT_EQ(listed.value["pages"].size(), 1u) << listed.value;
         EXPECT_EQ(listed.value["pages"][0]["id"], kIdA);
         CallOutcome found = v.h.call("search_pages", Json{{"query", "Kept"}});
         ASSERT_TRUE(found.resolved) << found.value;
         EXPECT_EQ(found.value.size(), 1u) << found.value;
         CallOutcome scanned = v.h.call("scan_vault_integrity");
         ASSERT_TRUE(scanned.resolved) << scanned.value;
         // Keeps only the issues about active pages, so that other findings of the scan do not
         // matter; exactly one must remain, naming the pipe's path.
         Json damaged = Json::array();
         for (const Json& issue : scanned.value)
           if (issue["kind"] == "active_page") damaged.push_back(issue);
         EXPECT_EQ(damaged, Json::array({Json{{"kind", "active_page"},
                                              {"path", pipe.string()},
                                              {"message", "Read file failed: Not a regular file"}}}));
         // Asking for the page by its id cannot pass it over, so here the error reaches the
         // caller.
         CallOutcome read = v.h.call("read_page", Json{{"id", kIdB}});
         EXPECT_TRUE(read.is_error("IoError")) << read.value;
         EXPECT_EQ(read.message(), "Failed to read page: Not a regular file");
       },
       "page"},
      {"a folder file", [](PipeVault& v) { return folders_dir(v.root) / (std::string(kFolder1) + ".json"); },
       [](PipeVault& v, const fs::path&) {
         CallOutcome listed = v.h.call("list_folders");
         ASSERT_TRUE(listed.resolved) << listed.value;
         // The pipe is the only folder file, so skipping it leaves an empty list.
         EXPECT_EQ(listed.value, Json::array());
       },
       "folder"},
      {"the page order", [](PipeVault& v) { return v.root / ".app" / "page-order.json"; },
       [](PipeVault& v, const fs::path&) {
         CallOutcome order = v.h.call("read_page_order");
         ASSERT_TRUE(order.resolved) << order.value;
         // With no readable order file, the answer still holds the one page the vault has.
         EXPECT_EQ(order.value["root"], Json::array({kIdA}));
       }},
      {"the desktop settings", [](PipeVault& v) { return v.h.config_dir / "desktop-settings.json"; },
       [](PipeVault& v, const fs::path&) { EXPECT_TRUE(read_window_state_preference(v.h.app)); }},
      {"the chosen sync folder", [](PipeVault& v) { return v.h.config_dir / kSyncFolderFileName; },
       [](PipeVault& v, const fs::path&) { EXPECT_EQ(read_chosen_sync_folder(v.h.config_dir), std::nullopt); }},
      {"the sync state", [](PipeVault& v) { return v.h.data_dir / "sync_state.json"; },
       [](PipeVault& v, const fs::path&) {
         // Unlike the settings and the chosen folder above, an unreadable sync state is an error
         // and not a default.
         auto read = read_sync_state(v.h.app);
         ASSERT_FALSE(read);
         EXPECT_EQ(read.error().code, "IoError");
         EXPECT_EQ(read.error().message, "Failed to read iCloud sync state: Not a regular file");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new vault for each case, so a pipe from one cannot affect the next. It is built before the
    // pipe, which needs its directories.
    PipeVault v;
    const fs::path pipe = c.place(v);
    PipeWatch watch(pipe);
    ASSERT_TRUE(watch.made());
    ::testing::internal::CaptureStderr();
    c.check(v, pipe);
    // A fatal failure inside `check` returns only from its lambda, so this line is still reached
    // and ends the capture. googletest allows one stderr capture at a time, and the next case
    // starts another.
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(watch.unblocked()) << "a read waited on the pipe";
    if (c.logged_kind)
      EXPECT_NE(log.find(fmt::format("[vault] Skipping invalid {} JSON at {}: Not a regular file", c.logged_kind,
                                     pipe.string())),
                std::string::npos)
          << log;
  }
}

TEST(NonRegularFileReads, ADeviceOrADirectoryIsNoFileToRead) {
  std::string bytes;
  // Reading this device would succeed with no bytes, so it has to be refused for its kind and not
  // because a read fails.
  EXPECT_EQ(file_system().read_file("/dev/null", bytes), kNotRegularFile);
  TempDir dir;
  // A directory keeps the system's own error code and does not get kNotRegularFile.
  EXPECT_EQ(file_system().read_file(dir.path(), bytes), EISDIR);
  testing::put_file(dir.path() / "page.json", "{}");
  // The counterpart: a regular file in the same directory gives 0 and its content.
  EXPECT_EQ(file_system().read_file(dir.path() / "page.json", bytes), 0);
  EXPECT_EQ(bytes, "{}");
}

}  // namespace
}  // namespace velmor
