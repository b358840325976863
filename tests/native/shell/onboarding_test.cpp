// The onboarding flag through the dispatcher: the only commands that reject with plain text.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "support/fake_app.h"

namespace velmor {
namespace {

using testing::CommandHarness;

// A file that can't be opened reads as an empty string, so a missing file shows up in the caller
// as a failed match with empty text.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Onboarding, AFreshSystemCreatesTheDirectoryAndAnswersFalse) {
  CommandHarness h;
  ASSERT_FALSE(fs::exists(h.data_dir));
  auto asked = h.call("has_completed_onboarding");
  ASSERT_TRUE(asked.resolved);
  EXPECT_EQ(asked.value, false);
  EXPECT_TRUE(fs::is_directory(h.data_dir));
}

TEST(Onboarding, CompletingWritesExactlyOneTimeKeyAndRoundTrips) {
  CommandHarness h;
  auto done = h.call("complete_onboarding");
  ASSERT_TRUE(done.resolved);
  EXPECT_TRUE(done.value.is_null());
  std::string text = read_file(h.data_dir / "onboarding.json");
  // regex_match must cover the whole text, so a second key, another indent or a trailing newline
  // fails. The fraction of a second is absent or has exactly 3, 6 or 9 digits: "05.123+00:00"
  // passes, "05.12+00:00" and a closing "Z" do not.
  EXPECT_TRUE(std::regex_match(
      text, std::regex(R"(\{\n  "completedAt": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00"\n\})")))
      << text;
  EXPECT_EQ(h.call("has_completed_onboarding").value, true);
}

TEST(Onboarding, AnyEntryOfThatNameCountsAsCompleted) {
  // Neither entry holds a completedAt value: the first round leaves an empty file, the second a
  // directory. The answer therefore rests on the entry being there, not on its content.
  for (bool as_directory : {false, true}) {
    CommandHarness h;
    fs::create_directories(h.data_dir);
    if (as_directory) fs::create_directory(h.data_dir / "onboarding.json");
    else std::ofstream(h.data_dir / "onboarding.json");
    EXPECT_EQ(h.call("has_completed_onboarding").value, true) << as_directory;
  }
}

TEST(Onboarding, AFileWhereTheDirectoryShouldBe) {
  CommandHarness h;
  // An ofstream creates no directories, so the parent has to exist before a plain file can take
  // the data directory's own path.
  fs::create_directories(h.data_dir.parent_path());
  std::ofstream(h.data_dir) << "not a directory";
  // Asking still resolves with false here; only the write below is rejected.
  EXPECT_EQ(h.call("has_completed_onboarding").value, false);
  auto done = h.call("complete_onboarding");
  ASSERT_TRUE(done.is_plain_rejection());
  EXPECT_EQ(done.value, "Failed to write onboarding state: Not a directory (os error 20)");
}

TEST(Onboarding, AnUnresolvableDirectoryRejectsWithPlainText) {
  CommandHarness h;
  h.app.data_dir_error = "no home directory";
  auto asked = h.call("has_completed_onboarding");
  ASSERT_TRUE(asked.is_plain_rejection());
  EXPECT_EQ(asked.value, "Failed to resolve app data directory: no home directory");
  EXPECT_EQ(h.call("complete_onboarding").value, "Failed to resolve app data directory: no home directory");
}

TEST(Onboarding, ADirectoryThatCannotBeCreated) {
  CommandHarness h;
  fs::create_directories(h.temp.path() / "data");
  std::ofstream(h.temp.path() / "data" / "blocker") << "x";
  h.app.data_dir_error.reset();
  // Here a file stands where the parent of the data directory should be, so creating the directory
  // fails and even the question is rejected, unlike when the file has the directory's own path.
  velmor::testing::FakeAppHandle blocked(h.temp.path() / "data" / "blocker" / "com.velmor.app");
  Dispatcher d{&h.table, &blocked, h.state.get()};
  auto asked = velmor::testing::call_command(d, "has_completed_onboarding");
  ASSERT_TRUE(asked.is_plain_rejection());
  EXPECT_EQ(asked.value, "Failed to create app data directory: Not a directory (os error 20)");
}

}  // namespace
}  // namespace velmor
