// An export killed midway leaves nothing in the user's folder: each file is written without a
// name and linked into place once whole. Where the file system cannot make unnamed files, the
// named temporary a killed export leaves is removed by the next export to that folder, while a
// live writer's temporary is left alone. Each export runs in a child process killed with
// SIGKILL just before its file would be placed.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "formats/markdown_export.h"
#include "support/fake_app.h"
#include "vault/placed_file.h"

namespace velmor {
namespace {

void kill_self() { ::kill(::getpid(), SIGKILL); }

// Runs `body` in a child that dies with SIGKILL when a file is about to be placed.
void run_killed(bool named_temporaries, const std::function<void()>& body) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    set_unnamed_files_disabled(named_temporaries);
    set_before_place_hook(&kill_self);
    body();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the export was not killed";
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

ExportMarkdownBundleRequest bundle(const fs::path& dir) {
  ExportMarkdownBundleRequest request;
  request.target_dir = dir.string();
  request.files = {{"a.md", std::string(1 << 20, 'a')}, {"b.md", "b"}};
  request.overwrite_mode = "overwrite";
  return request;
}

TEST(ExportCrash, AKilledExportLeavesNothingBehind) {
  testing::TempDir temp;
  run_killed(false, [&] { (void)export_markdown_bundle(bundle(temp.path())); });
  EXPECT_TRUE(names_in(temp.path()).empty());
  run_killed(false, [&] { (void)export_single_file({(temp.path() / "one.md").string(), "text"}); });
  EXPECT_TRUE(names_in(temp.path()).empty());
  // Over an existing file: the old file stays whole, nothing else appears.
  ASSERT_TRUE(export_single_file({(temp.path() / "one.md").string(), "old"}).ok());
  run_killed(false, [&] { (void)export_single_file({(temp.path() / "one.md").string(), "new"}); });
  EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{"one.md"});
}

TEST(ExportCrash, NamedTemporariesOfAKilledExportGoWithTheNextExport) {
  testing::TempDir temp;
  run_killed(true, [&] { (void)export_markdown_bundle(bundle(temp.path())); });
  const auto left = names_in(temp.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(is_export_temp_file_name(left[0])) << left[0];
  EXPECT_TRUE(left[0].starts_with(".a.md.velmor-tmp-")) << left[0];

  auto result = export_markdown_bundle(bundle(temp.path()));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(names_in(temp.path()), (std::vector<std::string>{"a.md", "b.md"}));
}

TEST(ExportCrash, ALiveWritersTemporaryIsLeftAlone) {
  testing::TempDir temp;
  const fs::path live = temp.path() / export_temp_file_name_for(temp.path() / "c.md");
  const int fd = ::open(live.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  ASSERT_TRUE(export_markdown_bundle(bundle(temp.path())).ok());
  EXPECT_TRUE(fs::exists(live));
  ::close(fd);  // its writer is gone now
  ASSERT_TRUE(export_markdown_bundle(bundle(temp.path())).ok());
  EXPECT_FALSE(fs::exists(live));
  // Files that only look alike are not ours.
  EXPECT_FALSE(is_export_temp_file_name(".c.md.velmor-tmp-not-a-uuid"));
  EXPECT_FALSE(is_export_temp_file_name("c.md.tmp-0f0e0d0c-0b0a-4988-8776-655443322110"));
}

}  // namespace
}  // namespace velmor
