// The window-state file is written like every other file the program replaces: a failed write
// never leaves its partial file behind (a full disk must not stay full) nor harms the old file.
#include <gtest/gtest.h>

#include "platform/window_state_file.h"
#include "shell/file_system.h"
#include "support/fake_app.h"
#include "vault/vault_test_util.h"

namespace velmor {
namespace {

using testing::names_in;
using testing::read_text;

TEST(WindowStateFile, ReplacesTheFileAndLeavesNothingElse) {
  testing::TempDir t;
  const fs::path file = t.path() / "data" / "window-state.json";
  ASSERT_EQ(platform::write_window_state_file(file, "{\"main\":1}"), std::nullopt);
  ASSERT_EQ(platform::write_window_state_file(file, "{\"main\":2}"), std::nullopt);
  EXPECT_EQ(read_text(file), "{\"main\":2}");
  EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{"window-state.json"});
}

TEST(WindowStateFile, EveryFailedStepRemovesThePartialFile) {
  // Counts the calls of one write, then fails each of them in turn, in both ways a disk fails.
  std::size_t calls = 0;
  {
    testing::TempDir t;
    testing::write_text(t.path() / "window-state.json", "old");
    FaultyFileSystem counting;
    set_file_system_for_testing(&counting);
    (void)platform::write_window_state_file(t.path() / "window-state.json", "new");
    set_file_system_for_testing(nullptr);
    calls = counting.calls();
  }
  ASSERT_GE(calls, 4u);  // at least open, write, sync and rename
  for (std::size_t nth = 1; nth <= calls; ++nth) {
    for (auto mode : {FaultyFileSystem::Mode::Fail, FaultyFileSystem::Mode::WriteShortThenFail}) {
      testing::TempDir t;
      const fs::path file = t.path() / "window-state.json";
      testing::write_text(file, "old");
      FaultyFileSystem faulty;
      faulty.arm(nth, ENOSPC, mode);
      set_file_system_for_testing(&faulty);
      auto error = platform::write_window_state_file(file, std::string(4096, 'x'));
      set_file_system_for_testing(nullptr);
      SCOPED_TRACE(::testing::Message() << "call " << nth << " (" << faulty.fired_operation() << ")");
      if (!faulty.fired()) continue;
      // The directory flush after the rename is best effort; any other failure must be reported.
      if (error) EXPECT_EQ(read_text(file), "old");
      else EXPECT_EQ(read_text(file), std::string(4096, 'x'));
      EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"window-state.json"});
    }
  }
}

}  // namespace
}  // namespace velmor
