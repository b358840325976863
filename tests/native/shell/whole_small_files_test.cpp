// The small files of the configuration and data directories (desktop settings, the onboarding
// flag, the notices the host remembers) under every fault point of their write: whatever fails,
// the file holds its old bytes or its new ones, never a torn or empty one, and no temporary
// file stays behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>

#include "shell/file_system.h"
#include "shell/fs_util.h"
#include "support/fake_app.h"
#include "vault/vault_test_util.h"

namespace velmor {
namespace {

using testing::CommandHarness;

// One row per small file. The paths and writers take the harness as an argument because each run
// builds a new one with its own temporary directories, so a row must not hold on to any path.
struct SmallFile {
  const char* name;
  std::function<fs::path(CommandHarness&)> path;
  // Writes the new bytes; true when the writer reported success.
  std::function<bool(CommandHarness&)> write;
  // A predicate, not a fixed text: the onboarding row can match only the start of its file, up to
  // the value of completedAt.
  std::function<bool(const std::string&)> is_new;
};

// Only rememberWindowState varies between the tests. It is also the one field of the six that the
// expected desktop-settings.json holds.
Json menu_payload(bool remember) {
  return Json{{"spellcheckEnabled", true}, {"fontFamily", "default"}, {"defaultPageWidth", "standard"},
              {"theme", "system"}, {"rememberWindowState", remember}, {"showBubbleMenu", true}};
}

// The first two rows write through real commands; the third calls replace_file_whole directly,
// where 0 means success. The expected texts are exact down to the two-space indent and the absent
// final newline.
std::vector<SmallFile> small_files() {
  return {
      {"desktop-settings.json", [](CommandHarness& h) { return h.config_dir / "desktop-settings.json"; },
       [](CommandHarness& h) { return h.call("sync_menu_settings", Json{{"payload", menu_payload(false)}}).resolved; },
       [](const std::string& text) { return text == "{\n  \"rememberWindowState\": false\n}"; }},
      {"onboarding.json", [](CommandHarness& h) { return h.data_dir / "onboarding.json"; },
       [](CommandHarness& h) { return h.call("complete_onboarding").resolved; },
       [](const std::string& text) { return text.starts_with("{\n  \"completedAt\": \""); }},
      {"notices.json (the host's writer)", [](CommandHarness& h) { return h.config_dir / "notices.json"; },
       [](CommandHarness& h) { return replace_file_whole(h.config_dir / "notices.json", "{\n  \"seen\": true\n}") == 0; },
       [](const std::string& text) { return text == "{\n  \"seen\": true\n}"; }},
  };
}

// Matches no row's is_new, so the old and the new content can't be mistaken for each other.
constexpr const char* kOldBytes = "{\n  \"old\": true\n}";

TEST(WholeSmallFiles, EveryFaultPointLeavesTheOldBytesOrTheNewOnes) {
  const int errors[] = {ENOSPC, EIO, EACCES};
  for (const SmallFile& file : small_files()) {
    SCOPED_TRACE(file.name);
    std::size_t calls = 0;
    {
      CommandHarness h;
      fs::create_directories(file.path(h).parent_path());
      testing::write_text(file.path(h), kOldBytes);
      // This dry run arms no fault. It counts the file-system calls of one successful write, which
      // gives the upper bound for nth below. The double goes in after the setup, so only the
      // writer's own calls are counted.
      FaultyFileSystem counting;
      set_file_system_for_testing(&counting);
      ASSERT_TRUE(file.write(h));
      set_file_system_for_testing(nullptr);
      calls = counting.calls();
      ASSERT_TRUE(file.is_new(testing::read_text(file.path(h)))) << testing::read_text(file.path(h));
    }
    std::size_t fired = 0;
    for (std::size_t nth = 1; nth <= calls; ++nth) {
      for (auto mode : {FaultyFileSystem::Mode::Fail, FaultyFileSystem::Mode::WriteShortThenFail}) {
        // Each attempt needs a fresh harness and old bytes written again, since an earlier attempt
        // may have left new bytes or a changed state.
        CommandHarness h;
        fs::create_directories(file.path(h).parent_path());
        testing::write_text(file.path(h), kOldBytes);
        FaultyFileSystem faulty;
        // The error rotates with the call number: call 1 gets errors[1], EIO, call 2 gets EACCES,
        // call 3 gets ENOSPC, and call 4 is back at EIO.
        faulty.arm(nth, errors[nth % 3], mode);
        set_file_system_for_testing(&faulty);
        const bool written = file.write(h);
        set_file_system_for_testing(nullptr);
        // A run whose fault never struck says nothing about failures, so it is neither checked nor
        // counted.
        if (!faulty.fired()) continue;
        ++fired;
        const std::string where = "call " + std::to_string(nth) + " (" + faulty.fired_operation() + ") failing";
        const std::string text = testing::read_text(file.path(h));
        EXPECT_TRUE(text == kOldBytes || file.is_new(text)) << where << ": " << text;
        // A reported failure must mean that nothing changed: new bytes would pass the check above
        // but not this one.
        if (!written) EXPECT_EQ(text, kOldBytes) << where;
        for (const auto& entry : fs::directory_iterator(file.path(h).parent_path()))
          EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << where << ": " << entry.path();
      }
    }
    // Without this, a loop in which no fault ever struck would pass with nothing checked.
    EXPECT_GT(fired, 0u);
  }
}

// A temporary a killed writer left beside the file goes with the next write; one a live writer
// holds stays.
TEST(WholeSmallFiles, ATemporaryLeftByAKilledWriterGoesWithTheNextWrite) {
  CommandHarness h;
  const fs::path file = h.config_dir / "desktop-settings.json";
  fs::create_directories(h.config_dir);
  // The three leftovers differ in one respect each: this one has no lock on it, the next is locked
  // below, and the third carries the name of another target file.
  const fs::path dead = h.config_dir / "desktop-settings.json.tmp-1b4e28ba-2fa1-11d2-883f-0016d3cca427";
  const fs::path live = h.config_dir / "desktop-settings.json.tmp-6c9e1f2a-0b6d-4f7e-9a51-3d2c8e7b4a10";
  const fs::path other = h.config_dir / "notices.json.tmp-6c9e1f2a-0b6d-4f7e-9a51-3d2c8e7b4a10";
  for (const fs::path& p : {dead, live, other}) testing::write_text(p, "{");
  // An flock lock belongs to the open file description, so this descriptor conflicts with any
  // other open of the file even within one process. That lets the test play the live writer
  // itself. It must stay open across the command, because closing it drops the lock.
  const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  ASSERT_TRUE(h.call("sync_menu_settings", Json{{"payload", menu_payload(true)}}).resolved);
  ::close(held);
  EXPECT_EQ(testing::read_text(file), "{\n  \"rememberWindowState\": true\n}");
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(other)) << "another file's temporary is its own writer's";
}

}  // namespace
}  // namespace velmor
