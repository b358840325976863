/*
 * Checks that an atomic write either replaces the target whole or leaves it as it was, with no
 * temporary file left behind in either case. Failures come from real conditions, such as a missing
 * directory, or from a fake file system that fails one chosen call. The fake stays installed until
 * it is reset, so it is set just before the write and cleared just after. The last tests cover how
 * temporary names are formed and that the content tag depends on the exact bytes.
 */
#include <gtest/gtest.h>

#include <regex>

#include "shell/file_system.h"
#include "support/fake_app.h"
#include "vault/atomic_write.h"
#include "vault_test_util.h"

namespace velmor {
namespace {

using testing::names_in;
using testing::read_text;
using testing::TempDir;

TEST(VaultAtomicWrite, ReplacesTheTargetAndLeavesNoTemporaryFile) {
  TempDir t;
  fs::path target = t.path() / "page-order.json";
  testing::write_text(target, "old");
  ASSERT_TRUE(atomic_write_bytes(t.path(), target, "new bytes").ok());
  EXPECT_EQ(read_text(target), "new bytes");
  // Comparing the whole listing catches a leftover under any name, not just the expected temporary
  // one.
  EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"page-order.json"});
}

TEST(VaultAtomicWrite, MissingDirectoryFailsAtTheTemporaryFile) {
  TempDir t;
  auto written = atomic_write_bytes(t.path() / "missing", t.path() / "missing" / "x.json", "{}");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().code, "IoError");
  EXPECT_EQ(written.error().message, "Create temp file: No such file or directory (os error 2)");
  // The message puts the failed step in front of the system error, while the details carry the
  // error alone.
  EXPECT_EQ(written.error().details, Json({{"error", "No such file or directory (os error 2)"}}));
  EXPECT_TRUE(names_in(t.path()).empty());
}

TEST(VaultAtomicWrite, FailedRenameKeepsTheTargetAndRemovesTheTemporaryFile) {
  TempDir t;
  fs::path target = t.path() / "x.json";
  // A file cannot be renamed over a directory, so the write gets through its earlier steps and
  // fails at the last one, when the temporary file already exists.
  fs::create_directory(target);
  testing::write_text(target / "inside", "keep");
  auto written = atomic_write_bytes(t.path(), target, "data");
  ASSERT_FALSE(written.ok());
  EXPECT_TRUE(written.error().message.starts_with("Rename file: ")) << written.error().message;
  EXPECT_EQ(read_text(target / "inside"), "keep");
  EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"x.json"});
}

// A full disk must not stay full because of the write that found it full.
TEST(VaultAtomicWrite, EveryFailedStepRemovesTheTemporaryFile) {
  struct Case {
    // Counts from 1 in the order given. With 4, the open, write and sync succeed and the rename
    // fails, so a complete temporary file has to be removed.
    std::size_t nth_call;  // open, write, sync, rename
    FaultyFileSystem::Mode mode;
    int error;
    const char* message;
  } cases[] = {
      {1, FaultyFileSystem::Mode::Fail, EACCES, "Create temp file: Permission denied (os error 13)"},
      {2, FaultyFileSystem::Mode::WriteShortThenFail, ENOSPC, "Write temp file: No space left on device (os error 28)"},
      {2, FaultyFileSystem::Mode::Fail, EIO, "Write temp file: Input/output error (os error 5)"},
      {3, FaultyFileSystem::Mode::Fail, EIO, "Sync temp file: Input/output error (os error 5)"},
      {4, FaultyFileSystem::Mode::Fail, EXDEV, "Rename file: Invalid cross-device link (os error 18)"},
  };
  for (const Case& c : cases) {
    TempDir t;
    fs::path target = t.path() / "page-order.json";
    testing::write_text(target, "old");
    FaultyFileSystem faulty;
    faulty.arm(c.nth_call, c.error, c.mode);
    set_file_system_for_testing(&faulty);
    auto written = atomic_write_bytes(t.path(), target, std::string(4096, 'x'));
    // Must come before the ASSERT below: a failed ASSERT leaves the test at once, and the
    // installed pointer would then outlive the local fake it points to.
    set_file_system_for_testing(nullptr);
    ASSERT_FALSE(written.ok()) << c.message;
    EXPECT_EQ(written.error().message, c.message);
    EXPECT_EQ(read_text(target), "old") << c.message;
    EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"page-order.json"}) << c.message;
  }
}

TEST(VaultAtomicWrite, TemporaryNameFallsBackToFile) {
  EXPECT_TRUE(temp_file_name_for("/a/b/notes.json").starts_with("notes.json.tmp-"));
  // A trailing slash is ignored. The cases after it have no usable last name: the root, a path
  // ending in "..", and a name with a byte that is not valid UTF-8.
  EXPECT_TRUE(temp_file_name_for("/a/b/notes.json/").starts_with("notes.json.tmp-"));
  EXPECT_TRUE(temp_file_name_for("/").starts_with("file.tmp-"));
  EXPECT_TRUE(temp_file_name_for("/a/..").starts_with("file.tmp-"));
  EXPECT_TRUE(temp_file_name_for("/a/b\xFF.json").starts_with("file.tmp-"));
  EXPECT_EQ(temp_file_name_for("/a/x").size(), std::string("x.tmp-").size() + 36);
}

TEST(VaultContentTag, IsTheLowerCaseSha256OfTheExactBytes) {
  EXPECT_EQ(etag_for_bytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(etag_for_bytes(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(etag_for_bytes("{\"a\":1}"), etag_for_bytes("{\"a\":1}"));
  // The tag compares bytes, not JSON meaning: one trailing space or a swapped pair of keys gives a
  // different tag, although the parsed values would be equal.
  EXPECT_NE(etag_for_bytes("{\"a\":1}"), etag_for_bytes("{\"a\":1} "));
  EXPECT_NE(etag_for_bytes("{\"a\":1,\"b\":2}"), etag_for_bytes("{\"b\":2,\"a\":1}"));
}

}  // namespace
}  // namespace velmor
