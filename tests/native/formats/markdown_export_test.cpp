// The three export commands through the dispatcher: their errors, counters and overwrite
// rules, on a real vault and export folder.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include "assets/asset_dirs.h"
#include "json/utf8.h"
#include "support/fake_app.h"
#include "vault/vault_test_util.h"

namespace velmor {
namespace {

using velmor::testing::CallOutcome;
using velmor::testing::CommandHarness;
using velmor::testing::names_in;
using velmor::testing::read_text;
using velmor::testing::write_text;

// Drives the export commands by name through a CommandHarness and checks both the outcome and the
// files left on disk. Each test gets a fresh fixture: SetUp makes a vault with a blob folder
// beside an empty export folder, and registers the export folder as the dialog's answer. The
// helpers single, bundle and assets wrap their arguments in a "req" object, so a test states only
// what varies, and expect_error then compares code, message and details exactly. A test that
// exports somewhere else has to register that path with h.choose before its call.
class ExportCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    vault = h.temp.path() / "vault";
    out = h.temp.path() / "out";
    // blob() writes straight into this folder. The export folder lies beside the vault, not inside
    // it, so is_empty(out) and names_in(out) see only what an export or the test itself put there.
    fs::create_directories(assets_blobs_dir(vault));
    fs::create_directories(out);
    h.set_vault_root(vault);
    h.choose(PathChoice::Folder, out);  // as the folder dialog answered
  }

  void blob(const std::string& name, const std::string& bytes) { write_text(assets_blobs_dir(vault) / name, bytes); }

  // The path as the save dialog answered it.
  CallOutcome single(const std::string& path, const std::string& content) {
    // Only the registered choice is trimmed; the request keeps the raw path. For "  /t/page.md  "
    // the dialog answer is "/t/page.md" while the command still receives the spaces and has to
    // trim them itself.
    h.choose(PathChoice::SaveFile, std::string(trim_unicode_whitespace(path)));
    return h.call("export_single_file", Json{{"req", {{"filePath", path}, {"content", content}}}});
  }

  // The overwriteMode key is sent even when no mode is given, with null as its value.
  // BundleCounters shows that null behaves like "skip".
  CallOutcome bundle(Json files, Json bundle_name = "Export", Json mode = nullptr) {
    return h.call("export_markdown_bundle",
                  Json{{"req", {{"targetDir", out.string()}, {"bundleDirName", bundle_name}, {"files", files}, {"overwriteMode", mode}}}});
  }

  // Mode comes before the bundle name here, the reverse of bundle(). With a null name the copies
  // land in out/assets; with "Bundle" they land in out/Bundle/assets.
  CallOutcome assets(Json refs, Json mode = nullptr, Json bundle_name = nullptr) {
    return h.call("export_markdown_assets",
                  Json{{"req", {{"targetDir", out.string()}, {"bundleDirName", bundle_name}, {"assets", refs}, {"overwriteMode", mode}}}});
  }

  // Takes std::string and not a C string, so a path with a NUL byte inside reaches the request at
  // its full length.
  static Json file(const std::string& path, const std::string& content) { return Json{{"relativePath", path}, {"content", content}}; }
  static Json ref(const std::string& id, const std::string& ext) { return Json{{"assetId", id}, {"ext", ext}}; }

  CommandHarness h;
  fs::path vault, out;
};

// Leaving out the last argument is a check too: details must then be JSON null. The ASSERT lines
// only return from this helper, so after a failure the calling test goes on with its next step.
void expect_error(const CallOutcome& outcome, const std::string& code, const std::string& message, const Json& details = nullptr) {
  ASSERT_TRUE(outcome.handled);
  ASSERT_FALSE(outcome.resolved) << outcome.value.dump();
  EXPECT_EQ(outcome.value.value("code", ""), code) << outcome.value.dump();
  EXPECT_EQ(outcome.value.value("message", ""), message);
  EXPECT_EQ(outcome.value["details"], details);
}

TEST_F(ExportCommands, EveryCommandNeedsAVault) {
  *h.state->vault_root.lock() = std::nullopt;
  // The folder choice from SetUp is still registered, so the cleared vault root is what refuses
  // these three calls.
  expect_error(single((out / "a.md").string(), "x"), "InvalidVault", "No folder selected");
  expect_error(bundle(Json::array({file("a.md", "x")})), "InvalidVault", "No folder selected");
  expect_error(assets(Json::array()), "InvalidVault", "No folder selected");
  // The assets call matters here: with a vault, even an empty list makes the assets folder, so an
  // empty export folder shows that the vault is tested before any folder is made.
  EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(ExportCommands, RequestsOfTheWrongShapeAreRefusedBeforeRunning) {
  // Each row breaks the shape in one way: no req, a missing field, a number for a path, a string
  // where the file array belongs, a list entry lacking a field, or a number as mode. The last row
  // has the same missing req but calls an import command.
  const std::vector<std::pair<std::string, Json>> calls = {
      {"export_single_file", Json::object()},
      {"export_single_file", Json{{"req", {{"filePath", "/tmp/x.md"}}}}},
      {"export_single_file", Json{{"req", {{"filePath", 5}, {"content", "x"}}}}},
      {"export_markdown_bundle", Json{{"req", {{"targetDir", out.string()}, {"files", "a.md"}}}}},
      {"export_markdown_bundle", Json{{"req", {{"targetDir", out.string()}, {"files", Json::array({Json{{"content", "x"}}})}}}}},
      {"export_markdown_assets", Json{{"req", {{"targetDir", out.string()}, {"assets", Json::array({Json{{"assetId", "a"}}})}}}}},
      {"export_markdown_assets", Json{{"req", {{"targetDir", out.string()}, {"assets", Json::array()}, {"overwriteMode", 1}}}}},
      {"read_import_text_file", Json::object()},
  };
  for (const auto& [name, args] : calls) {
    // Several rows share a command name, so the arguments are needed in the trace to tell which
    // one failed.
    SCOPED_TRACE(name + " " + args.dump());
    auto outcome = h.call(name, args);
    EXPECT_TRUE(outcome.is_plain_rejection()) << outcome.value.dump();
  }
  // The bundle and asset rows name the real export folder, so a command that ran part of the way
  // would leave something here.
  EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(ExportCommands, SingleFileErrors) {
  fs::create_directories(out / "folder");
  // The directory test follows links: a link to a folder is refused like the folder itself. A link
  // to a file is treated differently and gets replaced, as a later test shows.
  fs::create_directory_symlink(out / "folder", out / "link-to-folder");
  // This regular file later stands where a parent directory is needed.
  write_text(out / "plain", "x");
  // Whitespace alone, line feed included, counts as empty. The NUL case passes the length 5, one
  // NUL plus ".txt", because a string built from the bare literal would stop at the NUL and add
  // nothing to the path.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "Export file path is empty"},
      {" \n ", "Export file path is empty"},
      {"page.md", "Export file path must be an absolute path"},
      {(out / "folder").string(), "Export file path points to a directory"},
      {(out / "link-to-folder").string(), "Export file path points to a directory"},
      {"/", "Export file path points to a directory"},
      {(out / "a.md").string() + std::string("\0.txt", 5), "Export file path contains a NUL byte"},
  };
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(path);
    expect_error(single(path, "text"), "InvalidPath", message);
  }
  // The parent to be created is "plain", which exists as a file, so making the directory fails
  // with "File exists". The message puts the failed step in front of the system error, while
  // details carries the system error alone.
  auto under_file = single((out / "plain" / "a.md").string(), "text");
  expect_error(under_file, "IoError", "Create export directory: File exists (os error 17)", Json{{"error", "File exists (os error 17)"}});
  // Only the three entries made above remain, so no refused call left a target or a temporary file
  // behind.
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"folder", "link-to-folder", "plain"}));
}

TEST_F(ExportCommands, SingleFileCreatesParentsAndWritesTheTextUnchanged) {
  // CRLF, a bare LF, trailing spaces and a multi-byte dash: newline conversion, trimming or
  // re-encoding of the content would each change these bytes.
  const std::string text = "# Title\r\n\n  trailing  \n\xE2\x80\x94 dash\n";
  auto outcome = single("  " + (out / "new" / "deeper" / "page.md").string() + "  ", text);
  ASSERT_TRUE(outcome.resolved) << outcome.value.dump();
  EXPECT_TRUE(outcome.value.is_null());
  EXPECT_EQ(read_text(out / "new" / "deeper" / "page.md"), text);
  // Catches a temporary file left beside the page, and also a file whose name kept the trailing
  // spaces, "page.md  ".
  EXPECT_EQ(names_in(out / "new" / "deeper"), (std::vector<std::string>{"page.md"}));
}

TEST_F(ExportCommands, SingleFileReplacesAFileOrALinkButNotWhatTheLinkNames) {
  write_text(out / "page.md", "old");
  write_text(out / "elsewhere.md", "keep me");
  fs::create_symlink(out / "elsewhere.md", out / "link.md");
  ASSERT_TRUE(single((out / "page.md").string(), "new").resolved);
  // The link itself is replaced by a regular file. Opening the path and writing through it would
  // put the new text into elsewhere.md and leave link.md a link, which the checks below rule out.
  ASSERT_TRUE(single((out / "link.md").string(), "through link").resolved);
  EXPECT_EQ(read_text(out / "page.md"), "new");
  EXPECT_FALSE(fs::is_symlink(out / "link.md"));
  EXPECT_EQ(read_text(out / "link.md"), "through link");
  EXPECT_EQ(read_text(out / "elsewhere.md"), "keep me");
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"elsewhere.md", "link.md", "page.md"}));
}

// Writes of more than a few bytes fail with EFBIG while this lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // Has to come before the limit is lowered: the default action of SIGXFSZ ends the process, and
    // only with the signal ignored does the oversized write return an error to the code under
    // test.
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    // Starts from the current values so that only the soft limit changes. An unprivileged process
    // may raise that again up to the hard limit, but could not undo a lowered hard limit.
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undone in reverse order: the limit is lifted while the signal is still ignored, so no write
  // can meet the limit with the default action back in force.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit previous_{};
  void (*previous_handler_)(int) = nullptr;
};

TEST_F(ExportCommands, AFailedReplacementKeepsTheOldFile) {
  write_text(out / "page.md", "old");
  fs::create_directories(out / "Export");
  write_text(out / "Export" / "a.md", "old a");
  // Declared outside the block so the outcomes outlive the limit. The limit holds for the whole
  // process, so the checks, which may print, run only after it is gone.
  CallOutcome single_outcome, bundle_outcome;
  {
    // Both contents are 64 bytes, well over 8. A write in place could store the first 8 bytes
    // before failing and leave "xxxxxxxx" where "old" was; the old text survives only if the
    // target is left alone until the new content is complete.
    FileSizeLimit limit(8);
    single_outcome = single((out / "page.md").string(), std::string(64, 'x'));
    // The mode has to be "overwrite": by default the existing a.md would be skipped and nothing
    // would fail.
    bundle_outcome = bundle(Json::array({file("a.md", std::string(64, 'y'))}), "Export", "overwrite");
  }
  EXPECT_TRUE(single_outcome.is_error("IoError")) << single_outcome.value.dump();
  EXPECT_TRUE(bundle_outcome.is_error("IoError")) << bundle_outcome.value.dump();
  EXPECT_EQ(read_text(out / "page.md"), "old");
  EXPECT_EQ(read_text(out / "Export" / "a.md"), "old a");
}

TEST_F(ExportCommands, BundleCounters) {
  struct Case {
    std::string name;
    Json mode;
    Json files;
    std::vector<std::string> existing;  // files already in the bundle, holding "old"
    Json counts;
    std::map<std::string, std::string> after;
  };
  // "overwritten" is a part of "written", not an addition to it: with a.md present and a.md and
  // b.md sent in overwrite mode, the result is written 2, overwritten 1. The mode is trimmed and
  // its case ignored, so " Overwrite " works. "./a.md" and "a.md" name the same file, so the
  // second entry meets what the first one wrote.
  const std::vector<Case> cases = {
      {"new files", nullptr, Json::array({file("a.md", "A"), file("F (1)/b.md", "B")}), {}, {{"written", 2}, {"skipped", 0}, {"overwritten", 0}},
       {{"a.md", "A"}, {"F (1)/b.md", "B"}}},
      {"an existing file is skipped by default", nullptr, Json::array({file("a.md", "A"), file("b.md", "B")}), {"a.md"},
       {{"written", 1}, {"skipped", 1}, {"overwritten", 0}}, {{"a.md", "old"}, {"b.md", "B"}}},
      {"and overwritten on request", " Overwrite ", Json::array({file("a.md", "A"), file("b.md", "B")}), {"a.md"},
       {{"written", 2}, {"skipped", 0}, {"overwritten", 1}}, {{"a.md", "A"}, {"b.md", "B"}}},
      {"a repeated path meets the first entry's file when skipping", "skip", Json::array({file("a.md", "first"), file("./a.md", "second")}), {},
       {{"written", 1}, {"skipped", 1}, {"overwritten", 0}}, {{"a.md", "first"}}},
      {"and replaces it when overwriting", "overwrite", Json::array({file("a.md", "first"), file("a.md", "second")}), {},
       {{"written", 2}, {"skipped", 0}, {"overwritten", 1}}, {{"a.md", "second"}}},
      {"no files", nullptr, Json::array(), {}, {{"written", 0}, {"skipped", 0}, {"overwritten", 0}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, files from the previous case would count as existing and shift the skipped and
    // overwritten numbers.
    fs::remove_all(out / "Export");
    fs::create_directories(out / "Export");
    for (const auto& name : c.existing) write_text(out / "Export" / name, "old");
    auto outcome = bundle(c.files, "Export", c.mode);
    ASSERT_TRUE(outcome.resolved) << outcome.value.dump();
    EXPECT_EQ(outcome.value, c.counts);
    EXPECT_EQ(outcome.value.dump(), c.counts.dump()) << "keys in order";
    for (const auto& [path, content] : c.after) EXPECT_EQ(read_text(out / "Export" / path), content) << path;
  }
}

TEST_F(ExportCommands, BundleWithoutAFolderNameWritesIntoTheTarget) {
  // A name of nothing but spaces means no bundle folder. The listing below would show a folder
  // called "   " if the name were used untrimmed.
  auto outcome = bundle(Json::array({file("a.md", "A")}), "   ");
  ASSERT_TRUE(outcome.resolved) << outcome.value.dump();
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"a.md"}));
}

TEST_F(ExportCommands, BundleErrors) {
  // A directory named like a file, for the last case. The path expected there starts from
  // canonical(out), so the error has to report the target with its links resolved.
  fs::create_directories(out / "Export" / "taken.md");
  struct Case {
    std::string name;
    Json bundle_name;
    Json files;
    Json mode;
    std::string code, message;
    Json details;
  };
  // What details echoes differs by field: the bundle name comes back untrimmed as " ../up ", while
  // the mode comes back normalized, "REPLACE" as "replace". In the parent step case a valid ok.md
  // goes first, to show that entries are checked and written one by one and not validated as a
  // whole beforehand.
  const std::vector<Case> cases = {
      {"a bundle name with a separator", "a/b", Json::array(), nullptr, "InvalidPath", "Export bundle folder name must not contain path separators",
       {{"bundleDirName", "a/b"}}},
      {"a bundle name climbing out", " ../up ", Json::array(), nullptr, "InvalidPath", "Export bundle folder name contains invalid path components",
       {{"bundleDirName", " ../up "}}},
      {"an unknown mode, after the folder was made", "Made", Json::array({file("a.md", "x")}), "REPLACE", "InvalidOverwriteMode",
       "Unsupported overwrite mode", {{"overwriteMode", "replace"}}},
      {"a parent step in a file path", "Export", Json::array({file("ok.md", "x"), file("../escape.md", "x")}), nullptr, "InvalidPath",
       "Export path contains invalid components", {{"relativePath", "../escape.md"}}},
      {"an absolute file path", "Export", Json::array({file("/tmp/x.md", "x")}), nullptr, "InvalidPath", "Export path must be relative",
       {{"relativePath", "/tmp/x.md"}}},
      {"a file path without a name", "Export", Json::array({file("./", "x")}), nullptr, "InvalidPath", "Export path must include a file name",
       {{"relativePath", "./"}}},
      {"a NUL in a file path", "Export", Json::array({file(std::string("a\0b.md", 6), "x")}), nullptr, "InvalidPath",
       "Export path contains invalid components", {{"relativePath", std::string("a\0b.md", 6)}}},
      {"a folder where the file goes", "Export", Json::array({file("taken.md", "x")}), "overwrite", "InvalidPath",
       "Export file path points to a directory", {{"path", (fs::canonical(out) / "Export" / "taken.md").string()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_error(bundle(c.files, c.bundle_name, c.mode), c.code, c.message, c.details);
  }
  // Pins the order of steps: the folder is made before the mode is tested, and the mode is tested
  // before the first file is written, so Made exists but stays empty.
  EXPECT_TRUE(fs::is_directory(out / "Made"));
  EXPECT_TRUE(fs::is_empty(out / "Made"));
  // The entry before the failing one stays written.
  EXPECT_EQ(read_text(out / "Export" / "ok.md"), "x");
  // From out/Export the path "../escape.md" would land exactly here.
  EXPECT_FALSE(fs::exists(out / "escape.md"));
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"Export", "Made"}));
}

TEST_F(ExportCommands, BundleAndAssetsFollowALinkedBundleFolderInsideTheTarget) {
  fs::create_directories(out / "real");
  // The link target is relative and resolves to out/real, so the linked bundle folder still lies
  // within the export target.
  fs::create_directory_symlink("real", out / "Export");
  blob("abc.png", "PNG");
  ASSERT_TRUE(bundle(Json::array({file("a.md", "A")})).resolved);
  // With the name "Export" the copy goes through the link into an assets folder created under
  // real.
  ASSERT_TRUE(assets(Json::array({ref("abc", "png")}), nullptr, "Export").resolved);
  EXPECT_EQ(read_text(out / "real" / "a.md"), "A");
  EXPECT_EQ(read_text(out / "real" / "assets" / "abc.png"), "PNG");
}

TEST_F(ExportCommands, AssetsCopyEachImageOnce) {
  blob("abc.jpg", "JPEG bytes");
  blob("def.png", "PNG bytes");
  // Eight references, traced: "abc" with " JPEG " becomes abc.jpg and is copied; "  abc " with
  // "jpg" is the same image and is not counted again; the two blank ids are passed over, even with
  // the unsupported "bmp"; def.png is copied. "gone", the id with a path in it and the id with a
  // NUL are missing. That gives copied 2, missing 3 and three references in no counter.
  auto outcome = assets(Json::array({ref("abc", " JPEG "), ref("  abc ", "jpg"), ref("", "bmp"), ref("   ", ""), ref("def", "PNG"),
                                     ref("gone", "gif"), ref("../vault/x", "png"), ref(std::string("def\0x", 5), "png")}));
  ASSERT_TRUE(outcome.resolved) << outcome.value.dump();
  EXPECT_EQ(outcome.value.dump(), (Json{{"copied", 2}, {"skipped", 0}, {"overwritten", 0}, {"missing", 3}}).dump());
  EXPECT_EQ(names_in(out / "assets"), (std::vector<std::string>{"abc.jpg", "def.png"}));
  EXPECT_EQ(read_text(out / "assets" / "abc.jpg"), "JPEG bytes");
}

TEST_F(ExportCommands, AssetsSkipOrOverwriteExistingCopies) {
  blob("abc.png", "new");
  fs::create_directories(out / "assets");
  write_text(out / "assets" / "abc.png", "old");
  // No mode is sent, so the existing copy stays and counts as skipped, not as copied.
  auto skipped = assets(Json::array({ref("abc", "png")}));
  EXPECT_EQ(skipped.value, (Json{{"copied", 0}, {"skipped", 1}, {"overwritten", 0}, {"missing", 0}}));
  EXPECT_EQ(read_text(out / "assets" / "abc.png"), "old");
  auto overwritten = assets(Json::array({ref("abc", "png")}), "overwrite");
  // One file raises both counters: "copied" includes the replaced ones, just as "written" does for
  // bundles.
  EXPECT_EQ(overwritten.value, (Json{{"copied", 1}, {"skipped", 0}, {"overwritten", 1}, {"missing", 0}}));
  EXPECT_EQ(read_text(out / "assets" / "abc.png"), "new");
}

TEST_F(ExportCommands, AnEmptyListStillMakesTheAssetsFolder) {
  auto outcome = assets(Json::array(), nullptr, "Bundle");
  ASSERT_TRUE(outcome.resolved);
  EXPECT_EQ(outcome.value, (Json{{"copied", 0}, {"skipped", 0}, {"overwritten", 0}, {"missing", 0}}));
  // Both the bundle folder and the assets folder inside it are made, whether or not there is
  // anything to copy.
  EXPECT_TRUE(fs::is_directory(out / "Bundle" / "assets"));
}

TEST_F(ExportCommands, AssetErrorsStopTheCopyWhereTheyOccur) {
  blob("a.png", "A");
  blob("c.png", "C");
  // A directory under a blob's name: it exists, so it does not count as missing, but reading it as
  // a file fails.
  fs::create_directories(assets_blobs_dir(vault) / "dir.png");
  // The format is tested when its entry is reached: a.png is already copied, " BMP " stops the run
  // and is reported trimmed and in lower case, and c.png is never copied.
  expect_error(assets(Json::array({ref("a", "png"), ref("b", " BMP "), ref("c", "png")})), "InvalidFormat",
               "Unsupported image format in export assets request", Json{{"ext", "bmp"}});
  EXPECT_EQ(names_in(out / "assets"), (std::vector<std::string>{"a.png"}));

  // The name c.png is still free because the call above stopped before it. Overwrite mode replaces
  // files, but not a directory standing in the way.
  fs::create_directories(out / "assets" / "c.png");
  expect_error(assets(Json::array({ref("c", "png")}), "overwrite"), "InvalidPath", "Export asset path points to a directory",
               Json{{"path", (fs::canonical(out) / "assets" / "c.png").string()}});

  // An unreadable source leaves the earlier copy in place, also in overwrite mode.
  write_text(out / "assets" / "dir.png", "earlier copy");
  auto unreadable = assets(Json::array({ref("dir", "png")}), "overwrite");
  EXPECT_TRUE(unreadable.is_error("IoError"));
  EXPECT_EQ(unreadable.message(), "Read source asset: Is a directory (os error 21)");
  EXPECT_EQ(read_text(out / "assets" / "dir.png"), "earlier copy");

  write_text(out / "file", "x");
  h.choose(PathChoice::Folder, out / "file");
  // Built by hand because the assets helper always sends out as the target.
  auto bad_target = h.call("export_markdown_assets", Json{{"req", {{"targetDir", (out / "file").string()}, {"assets", Json::array()}}}});
  expect_error(bad_target, "InvalidPath", "Export path must be a directory");
  // The list is empty, so the mode is validated even when no file would need it.
  expect_error(assets(Json::array(), "sometimes"), "InvalidOverwriteMode", "Unsupported overwrite mode", Json{{"overwriteMode", "sometimes"}});
}

TEST_F(ExportCommands, AssetsFolderTakenByAFile) {
  write_text(out / "assets", "x");
  // The folder is needed even for an empty list, so a file of that name makes the call fail with
  // nothing to copy.
  auto outcome = assets(Json::array());
  EXPECT_TRUE(outcome.is_error("IoError"));
  EXPECT_EQ(outcome.message(), "Create export assets directory: File exists (os error 17)");
}

}  // namespace
}  // namespace velmor
