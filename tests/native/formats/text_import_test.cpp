// `read_import_text_file`: the size limit, the encoding check and byte-order marks.
#include <gtest/gtest.h>

#include "formats/text_import.h"
#include "support/fake_app.h"
#include "vault/vault_test_util.h"

namespace velmor {
namespace {

using velmor::testing::CommandHarness;
using velmor::testing::write_text;

// These three bytes are U+FEFF in UTF-8. A `std::string` rather than a literal lets the cases join
// marks and text with `+`.
const std::string kBom = "\xEF\xBB\xBF";

TEST(ReadImportTextFile, Contents) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string text;   // the answer when it succeeds
    std::string error;  // "code: message" when it fails
  };
  // An empty `error` marks a success, so the empty file expects a resolved call with an empty
  // text. Where a hex escape is followed by a character that is itself a hex digit, the literal is
  // split, or the escape would swallow it.
  const std::vector<Case> cases = {
      {"an empty file", "", "", ""},
      {"text is returned unchanged", "# T\r\n\tx  \n\x01\x7f", "# T\r\n\tx  \n\x01\x7f", ""},
      {"one mark is removed", kBom + "a", "a", ""},
      {"a run of marks is removed", kBom + kBom + kBom + "a", "a", ""},
      {"only marks give an empty text", kBom + kBom, "", ""},
      {"a later mark stays", kBom + "a" + kBom, "a" + kBom, ""},
      {"a lone mark byte is not UTF-8", "\xEF\xBB", "", "InvalidFormat: File is not UTF-8"},
      {"UTF-16 little-endian", "\xFF\xFE" "a\0", "", "InvalidFormat: File is not UTF-8"},
      {"UTF-16 big-endian", "\xFE\xFF\0a", "", "InvalidFormat: File is not UTF-8"},
      {"the limit itself is accepted", std::string(kImportTextFileLimit, 'a'), std::string(kImportTextFileLimit, 'a'), ""},
      {"one byte more is too large", std::string(kImportTextFileLimit + 1, 'a'), "", "InvalidFormat: File too large"},
      {"too large is checked before the encoding", std::string(kImportTextFileLimit + 1, '\xFF'), "", "InvalidFormat: File too large"},
  };
  CommandHarness h;
  const fs::path file = h.temp.path() / "notes.md";
  // The path is chosen once and the same file is rewritten for each case, so the cases differ in
  // nothing but their bytes.
  h.choose(PathChoice::OpenFile, file);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(file, c.bytes);
    auto outcome = h.call("read_import_text_file", Json{{"path", file.string()}});
    if (c.error.empty()) {
      ASSERT_TRUE(outcome.resolved) << outcome.value.dump();
      EXPECT_EQ(outcome.value, Json(c.text));
    } else {
      // A fatal check, because the lines below read fields that only an error value has. It ends
      // the whole test, not just this case.
      ASSERT_FALSE(outcome.resolved);
      EXPECT_EQ(outcome.value["code"].get<std::string>() + ": " + outcome.message(), c.error);
      EXPECT_TRUE(outcome.value["details"].is_null());
    }
  }
}

TEST(ReadImportTextFile, PathErrors) {
  CommandHarness h;
  write_text(h.temp.path() / "a.md", "x");
  fs::create_directories(h.temp.path() / "folder.md");
  // Spaces are part of the path: a trailing one names a file that does not exist, and a leading
  // one makes the path relative. The NUL case passes the length 5 because a plain literal would
  // end at its first byte. The folder ends in `.md`, so its name alone does not tell it from a
  // file.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {(h.temp.path() / "missing.md").string(), "NotFound: File not found"},
      {(h.temp.path() / "a.md").string() + " ", "NotFound: File not found"},
      {" " + (h.temp.path() / "a.md").string(), "InvalidPath: Import file must be an absolute path"},
      {(h.temp.path() / "a.md").string() + std::string("\0.png", 5), "InvalidPath: Import file contains a NUL byte"},
      {"", "InvalidPath: Import file must be an absolute path"},
      {(h.temp.path() / "folder.md").string(), "IoError: Read file: Is a directory (os error 21)"},
  };
  for (const auto& [path, error] : cases) {
    SCOPED_TRACE(path);
    // Each case chooses exactly the path it then passes, so that the expected error comes from the
    // path itself.
    h.choose(PathChoice::OpenFile, path);
    auto outcome = h.call("read_import_text_file", Json{{"path", path}});
    ASSERT_FALSE(outcome.resolved);
    EXPECT_EQ(outcome.value["code"].get<std::string>() + ": " + outcome.message(), error);
  }
}

// The test takes no step to open or create a vault before the call.
TEST(ReadImportTextFile, NeedsNoVault) {
  CommandHarness h;
  write_text(h.temp.path() / "a.md", "hello");
  h.choose(PathChoice::OpenFile, h.temp.path() / "a.md");
  auto outcome = h.call("read_import_text_file", Json{{"path", (h.temp.path() / "a.md").string()}});
  ASSERT_TRUE(outcome.resolved);
  EXPECT_EQ(outcome.value, "hello");
}

}  // namespace
}  // namespace velmor
