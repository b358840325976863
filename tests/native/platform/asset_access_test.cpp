// The asset scheme's answers for real files: only the current vault, the data directory and the
// sync container's vault while sync is on are served, after every link is resolved; what is not
// a regular file is refused without being read.
#include <gtest/gtest.h>

#include <cctype>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/asset_scope.h"
#include "platform/asset_access.h"
#include "sync/sync_fixture.h"

namespace velmor {
namespace {

using testing::write_text;

// Encodes byte by byte, so a space becomes %20 and a two-byte character becomes two escapes.
// Slashes stay as they are to keep the path's structure, and a literal percent sign becomes %25.
// The unsigned loop variable keeps isalnum defined for bytes above 127.
std::string asset_uri(const fs::path& path) {
  std::string out = "asset://localhost";
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_')
      out.push_back(static_cast<char>(c));
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

// Reads on from the descriptor's current offset until the end or an error, without seeking first,
// so a file handed over at a later position would come out short.
std::string read_all(int fd) {
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

int status_of(const fs::path& path) { return platform::answer_asset_request(asset_uri(path)).status; }

// Lays out two vaults, a directory beside them and one file in the data directory. The files that
// must be refused really exist, so a 403 for them comes from the scope and not from a missing
// file.
struct ScopeHarness : testing::CommandHarness {
  ScopeHarness() {
    fs::create_directories(data_dir / "versions");
    write_text(data_dir / "versions" / "kept.json", "{}");
    first = temp.path() / "notes";
    // The path runs through a hidden folder and contains a space, which tests both the rule for
    // hidden names and the decoding of the URI.
    second = temp.path() / ".hidden-home" / "other vault";
    outside = temp.path() / "outside";
    for (const fs::path& dir : {first, second}) {
      fs::create_directories(dir / ".app" / "assets" / "blobs");
      write_text(dir / "photo.png", "png bytes of " + dir.filename().string());
      write_text(dir / ".app" / "assets" / "blobs" / "ab.png", "blob");
    }
    fs::create_directories(first / ".app" / ".cache");
    write_text(first / ".app" / ".cache" / "x.png", "cache");
    fs::create_directories(first / ".hidden");
    write_text(first / ".hidden" / "x.png", "hidden");
    fs::create_directories(first / "folder");
    fs::create_directories(outside / ".app");
    write_text(outside / "secret.txt", "secret");
    write_text(outside / ".app" / "x.png", "outside store");
    // The link's own path lies inside the vault and looks like an image, while its target lies
    // outside. The link made next stays inside, so links as such are not what is refused.
    fs::create_symlink(outside / "secret.txt", first / "escape.png");
    fs::create_symlink(first / "photo.png", first / "inner-link.png");
    // Opening a pipe for reading normally blocks until a writer appears, and none does here, so
    // code that opened it that way would hang the test.
    EXPECT_EQ(::mkfifo((first / "pipe.png").c_str(), 0600), 0);
  }
  // The scope roots are set through a free function and outlive the harness, so they are cleared
  // to keep one test's directories from being served in the next.
  ~ScopeHarness() { set_asset_scope_roots({}); }
  // Answers the folder picker first and then sends the command with the same path. A failed ASSERT
  // leaves this helper, not the calling test.
  void choose(const fs::path& vault) {
    CommandHarness::choose(PathChoice::Folder, vault);
    ASSERT_TRUE(call("set_vault", Json{{"path", vault.string()}}).resolved);
  }

  fs::path first, second, outside;
};

TEST(AssetAccess, ServesOnlyTheCurrentVaultAndTheDataDirectory) {
  ScopeHarness h;
  h.choose(h.first);
  // Paths are judged after ".." and links are resolved: going through "folder/.." ends inside and
  // is served, while going through "../outside" is refused. Inside the scope a directory or a
  // missing file gives 404; outside it the answer is 403. The pipe gives 403 although it lies in
  // the vault.
  struct Case {
    fs::path path;
    int status;
  } cases[] = {
      {h.first / "photo.png", 200},
      {h.first / ".app" / "assets" / "blobs" / "ab.png", 200},
      {h.first / "inner-link.png", 200},
      {h.first / "folder" / ".." / "photo.png", 200},
      {h.data_dir / "versions" / "kept.json", 200},
      {h.first / ".hidden" / "x.png", 403},
      {h.first / ".app" / ".cache" / "x.png", 403},
      {h.first / "escape.png", 403},
      {h.first / ".." / "outside" / "secret.txt", 403},
      {h.outside / "secret.txt", 403},
      {h.outside / ".app" / "x.png", 403},
      {h.second / "photo.png", 403},
      {"/etc/passwd", 403},
      {"/proc/self/environ", 403},
      {"/dev/zero", 403},
      {h.first / "pipe.png", 403},
      {h.first / "folder", 404},
      {h.first / "missing.png", 404},
  };
  for (const Case& c : cases) EXPECT_EQ(status_of(c.path), c.status) << c.path;

  auto refused = platform::answer_asset_request(asset_uri(h.outside / "secret.txt"));
  EXPECT_TRUE(refused.log_line.starts_with("[asset] refused a path outside the asset scope: ")) << refused.log_line;
  // A refusal must not carry an open descriptor along with its status.
  EXPECT_FALSE(refused.file.valid());
}

TEST(AssetAccess, AnsweredFilesAreOpenAtTheirStartWithTheirLength) {
  ScopeHarness h;
  h.choose(h.first);
  auto served = platform::answer_asset_request(asset_uri(h.first / "photo.png"));
  ASSERT_EQ(served.status, 200);
  EXPECT_EQ(served.mime, "image/png");
  ASSERT_TRUE(served.file.valid());
  // The length is the file's size in bytes and must agree with what can be read from the
  // descriptor below.
  EXPECT_EQ(served.length, static_cast<std::int64_t>(std::string("png bytes of notes").size()));
  EXPECT_EQ(read_all(served.file.get()), "png bytes of notes");
}

TEST(AssetAccess, TheOldVaultStopsBeingServedAfterASwitch) {
  ScopeHarness h;
  h.choose(h.first);
  // Confirms that the file was served before the switch, so the 403 afterwards is due to the
  // switch alone.
  ASSERT_EQ(status_of(h.first / "photo.png"), 200);
  h.choose(h.second);
  EXPECT_EQ(status_of(h.first / "photo.png"), 403);
  EXPECT_EQ(status_of(h.first / ".app" / "assets" / "blobs" / "ab.png"), 403);
  // A vault whose own path runs through a hidden folder is served below its root.
  EXPECT_EQ(status_of(h.second / "photo.png"), 200);
  EXPECT_EQ(status_of(h.second / ".app" / "assets" / "blobs" / "ab.png"), 200);
  // The data directory does not depend on the chosen vault and stays in scope across the switch.
  EXPECT_EQ(status_of(h.data_dir / "versions" / "kept.json"), 200);
}

TEST(AssetAccess, TheCloudVaultIsServedOnlyWhileSyncIsOn) {
  testing::SyncHarness h;
  fs::create_directories(h.local_vault());
  h.choose(PathChoice::Folder, h.local_vault());
  ASSERT_TRUE(h.call("set_vault", Json{{"path", h.local_vault().string()}}).resolved);
  fs::create_directories(h.docs());
  const fs::path cloud_image = h.docs() / "photo.png";
  write_text(cloud_image, "cloud");
  // The file exists at this point, so the refusal comes from sync being off.
  EXPECT_EQ(status_of(cloud_image), 403);

  ASSERT_TRUE(h.switch_and_wait("enable_icloud_sync").resolved);
  // The command's answer and the last reported phase are both checked, so the requests below run
  // against a finished switch.
  ASSERT_EQ(h.phases().back(), "done");
  EXPECT_EQ(status_of(cloud_image), 200);

  ASSERT_TRUE(h.switch_and_wait("disable_icloud_sync").resolved);
  ASSERT_EQ(h.phases().back(), "done");
  // The same unchanged file went from 403 to 200 and back, so the answer follows the sync state
  // and not the file.
  EXPECT_EQ(status_of(cloud_image), 403);
  // Turning sync off must leave the local vault in scope, not merely take the cloud one out.
  EXPECT_EQ(status_of(h.local_vault() / ".app" / "page-order.json"), 200);
  // This test uses SyncHarness, which does not have the destructor of ScopeHarness above, so the
  // roots are cleared by hand.
  set_asset_scope_roots({});
}

}  // namespace
}  // namespace velmor
