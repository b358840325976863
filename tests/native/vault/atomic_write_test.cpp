#include <gtest/gtest.h>

#include <regex>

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
  EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"page-order.json"});
}

TEST(VaultAtomicWrite, MissingDirectoryFailsAtTheTemporaryFile) {
  TempDir t;
  auto written = atomic_write_bytes(t.path() / "missing", t.path() / "missing" / "x.json", "{}");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().code, "IoError");
  EXPECT_EQ(written.error().message, "Create temp file: No such file or directory (os error 2)");
  EXPECT_EQ(written.error().details, Json({{"error", "No such file or directory (os error 2)"}}));
  EXPECT_TRUE(names_in(t.path()).empty());
}

TEST(VaultAtomicWrite, FailedRenameKeepsTheTargetAndLeavesTheTemporaryFile) {
  TempDir t;
  fs::path target = t.path() / "x.json";
  fs::create_directory(target);
  testing::write_text(target / "inside", "keep");
  auto written = atomic_write_bytes(t.path(), target, "data");
  ASSERT_FALSE(written.ok());
  EXPECT_TRUE(written.error().message.starts_with("Rename file: ")) << written.error().message;
  EXPECT_EQ(read_text(target / "inside"), "keep");
  auto names = names_in(t.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(std::regex_match(names[1], std::regex(R"(x\.json\.tmp-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})")))
      << names[1];
  EXPECT_EQ(read_text(t.path() / names[1]), "data");
}

TEST(VaultAtomicWrite, TemporaryNameFallsBackToFile) {
  EXPECT_TRUE(temp_file_name_for("/a/b/notes.json").starts_with("notes.json.tmp-"));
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
  EXPECT_NE(etag_for_bytes("{\"a\":1}"), etag_for_bytes("{\"a\":1} "));
  EXPECT_NE(etag_for_bytes("{\"a\":1,\"b\":2}"), etag_for_bytes("{\"b\":2,\"a\":1}"));
}

}  // namespace
}  // namespace velmor
