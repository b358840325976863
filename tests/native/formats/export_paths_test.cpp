// The path rules of Markdown export: bundle folder names, relative file paths and the
// overwrite mode, as tables; then the export root on a real folder tree, links included.
#include <gtest/gtest.h>

#include <optional>

#include "formats/export_paths.h"
#include "json/utf8.h"
#include "support/fake_app.h"
#include "vault/vault_test_util.h"

namespace velmor {
namespace {

using velmor::testing::TempDir;
using velmor::testing::write_text;

// The first three tests run tables through the pure path rules, where a case with an empty error
// must succeed and otherwise the code, message and details are all compared. The rest use a real
// target folder, because resolving the export root depends on what exists there: missing folders,
// files in the way and links. resolve_export_root applies the bundle name rules first seen in the
// tables, so its tests pass untrimmed names and expect the cleaned folder.
struct NameCase {
  std::optional<std::string> name;
  std::optional<std::string> folder;  // the accepted folder name; none: straight into the target
  std::string error;                  // the refusal's message, empty when accepted
};

TEST(ExportPaths, BundleFolderNames) {
  const std::string invalid = "Export bundle folder name contains invalid path components";
  const std::string separators = "Export bundle folder name must not contain path separators";
  // White space is trimmed, and trailing slashes or "/." drop away, so "one/." gives "one". The
  // first offending component picks the message: "one/.." fails at "..", while "one/two/.."
  // already fails at "two". The explicit length of 3 keeps the null byte inside the string, where
  // a plain literal would end at "a".
  const std::vector<NameCase> cases = {
      {std::nullopt, std::nullopt, ""},
      {"", std::nullopt, ""},
      {" \t\u00a0\u3000 ", std::nullopt, ""},
      {"Velmor Export 2025-03-07 09-05-02-041", "Velmor Export 2025-03-07 09-05-02-041", ""},
      {"  padded  ", "padded", ""},
      {"one/", "one", ""},
      {"one//", "one", ""},
      {"one/.", "one", ""},
      {"one/two", std::nullopt, separators},
      {"one/two/..", std::nullopt, separators},
      {"/abs", std::nullopt, invalid},
      {"./one", std::nullopt, invalid},
      {".", std::nullopt, invalid},
      {"..", std::nullopt, invalid},
      {"one/..", std::nullopt, invalid},
      {"../one", std::nullopt, invalid},
      {std::string("a\0b", 3), std::nullopt, invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.value_or("(absent)"));
    auto result = check_bundle_dir_name(c.name);
    if (c.error.empty()) {
      ASSERT_TRUE(result.ok()) << result.error().message;
      EXPECT_EQ(*result, c.folder);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().code, "InvalidPath");
      EXPECT_EQ(result.error().message, c.error);
      // The details echo the name as given, before trimming. Reading the optional is sound here
      // because an absent name is accepted, so no refused case lacks one.
      EXPECT_EQ(result.error().details, (Json{{"bundleDirName", *c.name}}));
    }
  }
}

// The joined path is written without the root, which the test puts in front before comparing.
struct RelativeCase {
  std::string relative;
  std::string joined;  // below the root; empty when refused
  std::string error;
};

TEST(ExportPaths, RelativeFilePaths) {
  // Empty and "." components vanish, so "a/./b//c.md" becomes "a/b/c.md". A ".." is refused even
  // where it would stay below the root, as in "a/../b.md", but "...md" is an ordinary name. A
  // backslash is a plain character and does not separate. "/" is refused for being absolute, not
  // for lacking a file name.
  const std::vector<RelativeCase> cases = {
      {"page.md", "page.md", ""},
      {"Folder (12345678)/page.md", "Folder (12345678)/page.md", ""},
      {"a/./b//c.md", "a/b/c.md", ""},
      {"./page.md", "page.md", ""},
      {"dir/", "dir", ""},
      {"a\\..\\b.md", "a\\..\\b.md", ""},
      {"...md", "...md", ""},
      {"", "", "Export path must include a file name"},
      {".", "", "Export path must include a file name"},
      {"././/", "", "Export path must include a file name"},
      {"..", "", "Export path contains invalid components"},
      {"a/../b.md", "", "Export path contains invalid components"},
      {"a/b/..", "", "Export path contains invalid components"},
      {std::string("a\0.md", 5), "", "Export path contains invalid components"},
      {"/etc/passwd", "", "Export path must be relative"},
      {"/", "", "Export path must be relative"},
  };
  const fs::path root = "/export/root";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    auto result = safe_join_export_relative(root, c.relative);
    if (c.error.empty()) {
      ASSERT_TRUE(result.ok()) << result.error().message;
      EXPECT_EQ(*result, root / c.joined);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().code, "InvalidPath");
      EXPECT_EQ(result.error().message, c.error);
      EXPECT_EQ(result.error().details, (Json{{"relativePath", c.relative}}));
    }
  }
}

TEST(ExportPaths, OverwriteModes) {
  // The first optional is the mode as sent, the second the expected result, where none means
  // refusal. Absent and blank modes both give Skip. Case and outer white space are ignored, but
  // the space inside "over write" is not.
  const std::vector<std::pair<std::optional<std::string>, std::optional<ExportOverwriteMode>>> cases = {
      {std::nullopt, ExportOverwriteMode::Skip},
      {"", ExportOverwriteMode::Skip},
      {"  ", ExportOverwriteMode::Skip},
      {"skip", ExportOverwriteMode::Skip},
      {" SKIP ", ExportOverwriteMode::Skip},
      {"overwrite", ExportOverwriteMode::Overwrite},
      {"\tOverWrite\n", ExportOverwriteMode::Overwrite},
      {"Replace", std::nullopt},
      {"over write", std::nullopt},
  };
  for (const auto& [mode, expected] : cases) {
    SCOPED_TRACE(mode.value_or("(absent)"));
    auto result = parse_export_overwrite_mode(mode);
    if (expected) {
      ASSERT_TRUE(result.ok());
      EXPECT_EQ(*result, *expected);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().code, "InvalidOverwriteMode");
      EXPECT_EQ(result.error().message, "Unsupported overwrite mode");
      // The refusal reports the mode in its compared form, trimmed and lower-cased, so "Replace"
      // comes back as "replace".
      std::string lowered(trim_unicode_whitespace(*mode));
      // The cast to unsigned char is needed because tolower is undefined for negative values other
      // than EOF, which bytes above 127 can become.
      for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ(result.error().details, (Json{{"overwriteMode", lowered}}));
    }
  }
}

// The target is a subfolder of the temporary directory, which leaves room beside it for files and
// folders that lie outside the target.
class ExportRoot : public ::testing::Test {
 protected:
  fs::path target() const { return temp.path() / "target"; }
  void SetUp() override { fs::create_directories(target()); }
  TempDir temp;
};

TEST_F(ExportRoot, TargetFolderItself) {
  auto root = resolve_export_root(target().string(), "  ");
  ASSERT_TRUE(root.ok());
  // The result is compared with the canonical target, since the temporary directory's own path may
  // run through links.
  EXPECT_EQ(*root, fs::canonical(target()));
  EXPECT_TRUE(fs::is_empty(target()));
}

TEST_F(ExportRoot, CreatesTheTrimmedBundleFolder) {
  // Trimming leaves "Velmor Export 1/", and then the slash goes too. The "." in the target is
  // resolved away.
  auto root = resolve_export_root((target() / "." / "").string(), " Velmor Export 1/ ");
  ASSERT_TRUE(root.ok()) << root.error().message;
  EXPECT_EQ(*root, fs::canonical(target()) / "Velmor Export 1");
  EXPECT_TRUE(fs::is_directory(*root));
  // An existing bundle folder is fine.
  EXPECT_TRUE(resolve_export_root(target().string(), "Velmor Export 1").ok());
}

TEST_F(ExportRoot, TargetErrors) {
  write_text(temp.path() / "file.txt", "x");
  struct Case {
    std::string target;
    std::string code, message;
  };
  // A path below a plain file fails with the system's "not a directory" error and so is an
  // IoError, not a missing folder. In the last row the target exists up to the null byte; the
  // answer "not found" shows that the text is not cut there.
  const std::vector<Case> cases = {
      {(temp.path() / "missing").string(), "InvalidPath", "Export folder not found"},
      {"", "InvalidPath", "Export folder not found"},
      {(temp.path() / "file.txt").string(), "InvalidPath", "Export path must be a directory"},
      {(temp.path() / "file.txt" / "below").string(), "IoError", "Resolve export folder: Not a directory (os error 20)"},
      {target().string() + std::string("\0/x", 3), "InvalidPath", "Export folder not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto root = resolve_export_root(c.target, "bundle");
    ASSERT_FALSE(root.ok());
    EXPECT_EQ(root.error().code, c.code);
    EXPECT_EQ(root.error().message, c.message);
  }
}

TEST_F(ExportRoot, BundleLinkLeadingOutOfTheTargetIsRefused) {
  fs::create_directories(temp.path() / "elsewhere");
  // The name "bundle" passes every name rule, so the escape shows only once the link is followed
  // and its destination compared with the target.
  fs::create_directory_symlink(temp.path() / "elsewhere", target() / "bundle");
  auto root = resolve_export_root(target().string(), "bundle");
  ASSERT_FALSE(root.ok());
  EXPECT_EQ(root.error().code, "InvalidPath");
  EXPECT_EQ(root.error().message, "Resolved export folder escapes selected directory");
  EXPECT_EQ(root.error().details, (Json{{"targetDir", target().string()}}));
}

TEST_F(ExportRoot, BundleLinkInsideTheTargetLeadsToItsDestination) {
  fs::create_directories(target() / "real");
  // The link's text is relative and is read from the folder holding the link, so it leads to
  // target/real. That destination, not the link's own path, is returned.
  fs::create_directory_symlink("real", target() / "bundle");
  auto root = resolve_export_root(target().string(), "bundle");
  ASSERT_TRUE(root.ok()) << root.error().message;
  EXPECT_EQ(*root, fs::canonical(target()) / "real");
}

TEST_F(ExportRoot, BundleNameTakenByAFile) {
  // An existing folder of this name would be accepted, but a plain file makes creating the
  // directory fail.
  write_text(target() / "bundle", "x");
  auto root = resolve_export_root(target().string(), "bundle");
  ASSERT_FALSE(root.ok());
  EXPECT_EQ(root.error().code, "IoError");
  EXPECT_EQ(root.error().message, "Create export root directory: File exists (os error 17)");
}

}  // namespace
}  // namespace velmor
