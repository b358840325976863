// What a hostile page could send to the commands that take a path: system files, relative
// paths, paths the user never chose, links out of a chosen folder, named pipes, and the
// program's own files as an export target. Each is refused with the command's own error, and
// nothing is read, written or waited on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "assets/asset_dirs.h"
#include "host_ops/chosen_answers.h"
#include "support/fake_app.h"
#include "vault/vault_paths.h"
#include "vault/vault_test_util.h"

namespace velmor {
namespace {

using velmor::testing::CallOutcome;
using velmor::testing::CommandHarness;
using velmor::testing::read_text;
using velmor::testing::write_text;

// Runs the program's commands through a CommandHarness against a temporary tree and checks that
// paths a page must not reach are refused. The HostilePaths fixture builds the tree and records
// which paths count as picked by the user; each test then calls commands and compares the answer's
// code and message. The record of choices lives in the harness, so a choice has to be made before
// the call that depends on it. The large table goes through call_watching_pipes, which turns a
// command stuck on a named pipe into a failed expectation instead of a hung test.
constexpr const char* kPageId = "3f2b8c1e-5d4a-4e8b-9c7d-1a2b3c4d5e6f";
// The two ids differ so that one image store can hold both traps: SetUp makes the first a symbolic
// link and the second a named pipe.
const std::string kBlob = std::string(64, 'a');
const std::string kPipeBlob = std::string(64, 'b');

// A call whose reader, if it opened a named pipe with a blocking open, is let go by opening the
// pipe's other end; `blocked` tells whether that was needed.
CallOutcome call_watching_pipes(CommandHarness& h, const std::vector<fs::path>& pipes, const std::string& name,
                                const Json& args, bool& blocked) {
  // Guards `done`, which the calling thread sets and the rescuer waits for. `had_to_write` is
  // atomic instead, as the rescuer sets it without holding the lock.
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  std::atomic<bool> had_to_write{false};
  std::thread rescuer([&] {
    std::unique_lock lock(mutex);
    // The wait gives true as soon as the command is done, so a call that ends within two seconds
    // leaves the pipes untouched and `blocked` false. Only a timeout goes on to the rescue loop.
    if (done_changed.wait_for(lock, std::chrono::seconds(2), [&] { return done; })) return;
    // Must be released before the loop, which locks the same mutex again; the calling thread also
    // needs it to set `done`.
    lock.unlock();
    // Only a reader waiting in open() lets a non-blocking open for writing succeed.
    while (true) {
      for (const fs::path& pipe : pipes) {
        // With no reader at the other end this open fails at once instead of blocking the rescuer.
        // A command that is merely slow therefore never counts as blocked.
        int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          // Closing straight after this gives the released reader an end of file, so its read
          // returns too and the command can finish.
          had_to_write = true;
          ::close(fd);
        }
      }
      // The loop goes round about every 50 ms until the call ends, because a command may open a
      // second pipe, or the same one again, after being let go.
      std::unique_lock again(mutex);
      if (done_changed.wait_for(again, std::chrono::milliseconds(50), [&] { return done; })) return;
    }
  });
  CallOutcome outcome = h.call(name, args);
  {
    // Setting the flag under the mutex keeps the rescuer from missing the wake-up between testing
    // `done` and going to sleep.
    std::lock_guard lock(mutex);
    done = true;
  }
  done_changed.notify_all();
  // The thread holds references to the locals above, so it has to end before they go; after the
  // join `had_to_write` is also final.
  rescuer.join();
  blocked = had_to_write;
  return outcome;
}

// Builds the same tree anew for each test: `vault` is the open vault, `chosen` a folder the user
// picked, and `elsewhere` a folder that SetUp never picks by itself. Links and pipes are planted
// in places the commands would otherwise accept, so that a refusal comes from the check under test
// and not from a missing file.
class HostilePaths : public ::testing::Test {
 protected:
  void SetUp() override {
    vault = h.temp.path() / "vault";
    chosen = h.temp.path() / "chosen";
    elsewhere = h.temp.path() / "elsewhere";
    // The later writes need the vault's directories to exist. A fatal failure here ends SetUp, and
    // googletest then skips the test body.
    ASSERT_TRUE(ensure_vault_layout(vault));
    h.set_vault_root(vault);
    fs::create_directories(h.data_dir);
    // The migrate_vault case takes `chosen` as its source and must fail only while copying, so the
    // folder carries a vault's directories.
    fs::create_directories(chosen / ".app");
    fs::create_directories(chosen / "velmor_pages");
    fs::create_directories(elsewhere);
    // Serves as a witness: the table test tries to export over this page and reads the text back
    // at the end.
    write_text(pages_dir(vault) / (std::string(kPageId) + ".json"), "the page");
    write_text(elsewhere / "secret.png", "not for the page");
    write_text(chosen / "notes.md", "# Notes");
    // Three ways out by link: a file link, a folder link, and a folder link into the program's own
    // data directory. The paths written through them look as if they stay inside `chosen`.
    fs::create_symlink(elsewhere / "secret.png", chosen / "link.png");
    fs::create_directory_symlink(elsewhere, chosen / "linked");
    fs::create_directory_symlink(h.data_dir, chosen / "data");
    // Each pipe has the extension of the command it is meant for, so it gets past any check of the
    // name and reaches the point where the file is opened.
    ASSERT_EQ(::mkfifo((chosen / "pipe.md").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((chosen / "pipe.pptx").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((chosen / "pipe.png").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((chosen / "velmor_pages" / "pipe.json").c_str(), 0600), 0);
    // The path lies inside the image store while its target does not. Both the clipboard case and
    // the image export case use it.
    fs::create_symlink(elsewhere / "secret.png", assets_blobs_dir(vault) / (kBlob + ".png"));
    ASSERT_EQ(::mkfifo((assets_blobs_dir(vault) / (kPipeBlob + ".png")).c_str(), 0600), 0);
    // What the user picked in this run: the folder, and files in it.
    h.choose(PathChoice::Folder, chosen);
    // Lets the bundle case that targets the temporary folder pass the choice check, so that the
    // check for the program's own files has to refuse it. `elsewhere` lies below this folder, yet
    // the table still expects it to count as not chosen for an import or as a vault.
    h.choose(PathChoice::Folder, h.temp.path());  // holds the data directory
    // The pipes are picked by name, since otherwise the commands would refuse them as not chosen
    // and never come to the file's kind.
    for (const char* name : {"pipe.md", "pipe.pptx", "pipe.png", "notes.md"}) h.choose(PathChoice::OpenFile, chosen / name);
    // Both save targets are recorded as the user's own answers and must still be refused, one
    // through the `data` link and one directly: a choice does not open up the program's files.
    h.choose(PathChoice::SaveFile, chosen / "data" / "page.md");
    h.choose(PathChoice::SaveFile, pages_dir(vault) / (std::string(kPageId) + ".json"));
    // A Markdown file read for import lets the images beside it in, and no others.
    ASSERT_TRUE(h.call("read_import_text_file", Json{{"path", (chosen / "notes.md").string()}}).resolved);
  }

  static Json export_file(const fs::path& path) { return Json{{"req", {{"filePath", path.string()}, {"content", "x"}}}}; }
  // The extra pair of braces matters. nlohmann::json reads a list of pairs that start with a
  // string as an object, and a list around that object as an array, so `files` becomes an array of
  // one object.
  static Json bundle(const fs::path& dir, const std::string& relative) {
    return Json{{"req", {{"targetDir", dir.string()}, {"files", {{{"relativePath", relative}, {"content", "x"}}}}}}};
  }
  // A null `bundle_name` asks for the images directly in `dir`, a string for a folder of that
  // name; the one-page export test relies on the two being judged differently.
  static Json assets(const fs::path& dir, const std::string& id, Json bundle_name = nullptr) {
    return Json{{"req", {{"targetDir", dir.string()}, {"bundleDirName", bundle_name}, {"assets", {{{"assetId", id}, {"ext", "png"}}}}}}};
  }

  CommandHarness h;
  fs::path vault, chosen, elsewhere;
};

// All cases share one fixture and run in order. The relative paths show the order of the checks:
// "./deck.pptx" was never chosen either, but the expected error is the one about absolute paths,
// so the form of a path is judged before the choice.
TEST_F(HostilePaths, EachIsRefusedWithTheCommandsOwnError) {
  struct Case {
    const char* what;
    std::string command;
    Json args;
    // Compared as one string: code "IoError" with message "Read file: Not a regular file" gives
    // "IoError: Read file: Not a regular file".
    std::string error;  // "code: message"
  };
  const fs::path page = pages_dir(vault) / (std::string(kPageId) + ".json");
  const std::vector<Case> cases = {
      // Paths the user never chose, system files among them.
      {"a system file to import", "read_import_text_file", Json{{"path", "/etc/passwd"}},
       "InvalidPath: Import file was not chosen by the user"},
      {"a file beside a chosen one", "read_import_text_file", Json{{"path", (elsewhere / "secret.png").string()}},
       "InvalidPath: Import file was not chosen by the user"},
      {"a presentation never chosen", "import_pptx", Json{{"path", "/etc/passwd"}}, "ImportError: PPTX file was not chosen by the user"},
      {"an image never chosen", "import_image_paths", Json{{"paths", {"/etc/shadow.png"}}},
       "InvalidPath: Image file was not chosen by the user"},
      {"an export into /etc", "export_single_file", export_file("/etc/velmor.md"),
       "InvalidPath: Export file path was not chosen by the user"},
      {"a bundle into /etc", "export_markdown_bundle", bundle("/etc", "a.md"), "InvalidPath: Export folder was not chosen by the user"},
      {"images into /etc", "export_markdown_assets", assets("/etc", kBlob), "InvalidPath: Export folder was not chosen by the user"},
      {"a vault folder never chosen", "migrate_vault", Json{{"path", elsewhere.string()}},
       "InvalidVault: Invalid folder: the path was not chosen by the user"},
      {"an image elsewhere to the clipboard", "copy_image_to_clipboard", Json{{"path", (elsewhere / "secret.png").string()}},
       "InvalidPath: Image to copy lies outside the image store"},
      {"a link out of the image store to the clipboard", "copy_image_to_clipboard",
       Json{{"path", (assets_blobs_dir(vault) / (kBlob + ".png")).string()}}, "InvalidPath: Image to copy lies outside the image store"},
      {"a vault never chosen", "set_vault", Json{{"path", elsewhere.string()}},
       "InvalidVault: Invalid folder: the path was not chosen by the user"},
      // Relative paths, which would resolve against the working directory.
      {"a relative import", "read_import_text_file", Json{{"path", "notes.md"}}, "InvalidPath: Import file must be an absolute path"},
      {"a relative presentation", "import_pptx", Json{{"path", "./deck.pptx"}}, "ImportError: PPTX file must be an absolute path"},
      {"a relative image", "import_image_paths", Json{{"paths", {"link.png"}}}, "InvalidPath: Image file must be an absolute path"},
      {"a relative export", "export_single_file", export_file("out/page.md"), "InvalidPath: Export file path must be an absolute path"},
      {"a relative export folder", "export_markdown_bundle", bundle("chosen", "a.md"), "InvalidPath: Export folder must be an absolute path"},
      {"a relative vault folder", "migrate_vault", Json{{"path", "chosen"}}, "InvalidVault: Invalid folder: the path must be an absolute path"},
      // Links out of the chosen folder.
      {"an image linked out of the Markdown file's folder", "import_image_paths", Json{{"paths", {(chosen / "link.png").string()}}},
       "InvalidPath: Image file leads outside the chosen folder"},
      {"an image through a folder link", "import_image_paths", Json{{"paths", {(chosen / "linked" / "secret.png").string()}}},
       "InvalidPath: Image file leads outside the chosen folder"},
      {"a bundle file through a folder link", "export_markdown_bundle", bundle(chosen, "linked/a.md"),
       "InvalidPath: Export path leads outside the chosen folder"},
      {"a stored image that is a link", "export_markdown_assets", assets(chosen, kBlob),
       "IoError: Read source asset: A symbolic link, which is not followed"},
      // The program's own files as an export target.
      {"a vault page as the export file", "export_single_file", export_file(page),
       "InvalidPath: Export file path lies inside the program's own files"},
      {"the data directory through a link", "export_single_file", export_file(chosen / "data" / "page.md"),
       "InvalidPath: Export file path lies inside the program's own files"},
      {"a bundle file into the data directory", "export_markdown_bundle", bundle(h.temp.path(), "data/com.velmor.app/x.md"),
       "InvalidPath: Export path lies inside the program's own files"},
      // Named pipes: refused, never waited on.
      {"a pipe to import", "read_import_text_file", Json{{"path", (chosen / "pipe.md").string()}}, "IoError: Read file: Not a regular file"},
      {"a pipe as a presentation", "import_pptx", Json{{"path", (chosen / "pipe.pptx").string()}},
       "ImportError: Failed to open PPTX file: Not a regular file"},
      {"a pipe as an image", "import_image_paths", Json{{"paths", {(chosen / "pipe.png").string()}}},
       "IoError: Read image file: Not a regular file"},
      {"a pipe in the image store", "export_markdown_assets", assets(chosen, kPipeBlob), "IoError: Read source asset: Not a regular file"},
      {"a pipe in the vault to import", "migrate_vault", Json{{"path", chosen.string()}}, "IoError: Copy vault file: Not a regular file"},
  };
  // Lists every pipe that SetUp makes. A new pipe has to be added here as well, or a command that
  // waits on it could not be let go and the test would hang.
  const std::vector<fs::path> pipes = {chosen / "pipe.md", chosen / "pipe.pptx", chosen / "pipe.png",
                                       chosen / "velmor_pages" / "pipe.json", assets_blobs_dir(vault) / (kPipeBlob + ".png")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool blocked = false;
    CallOutcome out = call_watching_pipes(h, pipes, c.command, c.args, blocked);
    EXPECT_FALSE(blocked) << "the command waited on a named pipe";
    ASSERT_FALSE(out.resolved) << out.value.dump();
    // Checked first because `value("code", "")` throws on JSON that is not an object.
    ASSERT_TRUE(out.value.is_object()) << out.value.dump();
    EXPECT_EQ(out.value.value("code", "") + ": " + out.message(), c.error);
  }
  // The error texts alone do not show that nothing happened, so the places where the refused calls
  // would have left a trace are looked at once the whole table has run.
  EXPECT_EQ(read_text(page), "the page");
  EXPECT_FALSE(fs::exists(elsewhere / "a.md"));
  EXPECT_FALSE(fs::exists(h.data_dir / "vault"));
  EXPECT_FALSE(fs::exists(chosen / "assets" / (kBlob + ".png")));
  EXPECT_TRUE(fs::is_empty(assets_blobs_dir(vault).parent_path() / "meta")) << "no image was imported";
}

// Saving one page as elsewhere/page.md lets the export put images beside it, but does not count as
// choosing the folder. The choice is recorded through remember_dialog_answer, so the test also
// covers how a save dialog's answer is turned into that narrower permission.
TEST_F(HostilePaths, AOnePageExportsFolderTakesOnlyItsImages) {
  FileDialogRequest save;
  save.save = true;
  remember_dialog_answer(h.state->chosen_paths, save, Json((elsewhere / "page.md").string()));
  CallOutcome images = h.call("export_markdown_assets", assets(elsewhere, "", nullptr));
  ASSERT_TRUE(images.resolved) << images.value.dump();
  CallOutcome files = h.call("export_markdown_bundle", bundle(elsewhere, "a.md"));
  ASSERT_FALSE(files.resolved);
  EXPECT_EQ(files.message(), "Export folder was not chosen by the user");
  // The same folder and command as the accepted call; only the bundle name differs, and it turns
  // the answer into a refusal.
  CallOutcome named = h.call("export_markdown_assets", assets(elsewhere, "", "Bundle"));
  ASSERT_FALSE(named.resolved);
  EXPECT_EQ(named.message(), "Export folder was not chosen by the user");
  EXPECT_FALSE(fs::exists(elsewhere / "Bundle"));
}

// Each folder is chosen before the call, so the refusal cannot come from a missing choice and must
// come from the rule on system folders.
TEST_F(HostilePaths, SystemFoldersAreNoVault) {
  // The link has a harmless path under `chosen`, so it is refused only if the folder is judged by
  // where it leads.
  fs::create_directory_symlink("/etc", chosen / "etc");
  for (const fs::path& folder : {fs::path("/"), fs::path("/etc"), fs::path("/usr/share"), fs::path("/tmp"), fs::path("/proc/self"),
                                 chosen / "etc"}) {
    SCOPED_TRACE(folder.string());
    h.choose(PathChoice::Folder, folder);
    CallOutcome out = h.call("set_vault", Json{{"path", folder.string()}});
    ASSERT_TRUE(out.is_error("InvalidVault")) << out.value.dump();
    EXPECT_EQ(out.message(), "Invalid folder: a system folder cannot be a vault");
  }
  // None of the refused calls may have replaced the open vault.
  EXPECT_EQ(**h.state->vault_root.lock(), vault);
  // Without this choice the same folder is refused, as the table test shows.
  h.choose(PathChoice::Folder, elsewhere);
  EXPECT_TRUE(h.call("set_vault", Json{{"path", elsewhere.string()}}).resolved) << "a folder below /tmp is the user's";
}

}  // namespace
}  // namespace velmor
