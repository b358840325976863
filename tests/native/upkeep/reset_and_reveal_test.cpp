/*
 * Runs the commands reset_local_data and reveal_vault_paths against a host that records requests
 * instead of acting on them. HostHarness adds that host and a second dispatcher to TrashHarness,
 * sharing its command table and state, and the tests send commands through call_with_host. The
 * reset tests look at the reported paths, the disk and how the restart was arranged; the reveal
 * tests look at the returned count, the recorded requests and the log. A restart normally arrives
 * from another thread, so a test that causes one waits for it before its harness goes away.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "order/local_data_reset.h"
#include "trash/trash_harness.h"

namespace velmor {
namespace {

using namespace velmor::trash_testing;

// A host that records restarts, main-loop timers and reveals.
class RecordingApp : public FakeAppHandle {
 public:
  using FakeAppHandle::FakeAppHandle;

  // Called from the reset's own thread in the normal case, hence the lock and the wake-up for
  // wait_for_restart.
  void restart_application() override {
    std::lock_guard<std::mutex> l(mutex_);
    ++restarts_;
    cv_.notify_all();
  }
  // Returns false when there is no main loop, which tells the caller that nothing was scheduled.
  // Otherwise it runs the function at once on the calling thread, so the restart has been counted
  // by the time the command returns. It must not hold mutex_ here, because the function ends up in
  // restart_application, which locks it.
  bool run_on_main_after(std::chrono::milliseconds delay, std::function<void()> fn) override {
    if (!has_main_loop) return false;
    timer_delays.push_back(delay);
    fn();  // the loop would run it once the delay passed
    return true;
  }
  // Records the request before giving the answer, so reveals also holds attempts that fail. An
  // empty result means success.
  std::optional<RevealFailure> reveal_in_file_manager(const fs::path& path, RevealMode mode) override {
    reveals.emplace_back(path, mode);
    return reveal_failure;
  }

  // Waits until the restart came (the reset's thread sleeps first).
  bool wait_for_restart() {
    std::unique_lock<std::mutex> l(mutex_);
    // The condition is checked before sleeping, so a restart that came earlier is not missed.
    // Gives false after ten seconds without one.
    return cv_.wait_for(l, std::chrono::seconds(10), [&] { return restarts_ > 0; });
  }
  int restarts() {
    std::lock_guard<std::mutex> l(mutex_);
    return restarts_;
  }

  // Set to false to make the timer, the second way to restart, fail as well.
  bool has_main_loop = true;
  std::vector<std::chrono::milliseconds> timer_delays;
  std::vector<std::pair<fs::path, RevealMode>> reveals;
  std::optional<RevealFailure> reveal_failure;

 private:
  // Guards restarts_ alone; the recorded lists are filled while a command runs and read after it
  // has returned.
  std::mutex mutex_;
  std::condition_variable cv_;
  int restarts_ = 0;
};

struct HostHarness : TrashHarness {
  // The base is built first, so its directories, table and state exist here. The dispatcher keeps
  // a pointer to host, which is therefore declared before it.
  HostHarness() : host(data_dir, config_dir), with_host{&table, &host, state.get()} {}
  CallOutcome call_with_host(const std::string& name, Json args = Json::object()) {
    return call_command(with_host, name, std::move(args));
  }
  RecordingApp host;
  Dispatcher with_host;
};

// Replaces a process-wide setting for one scope. The destructor clears it even when an ASSERT
// leaves the test early, so later tests do not inherit it. A starter that returns a text reports
// that no thread could be started.
struct ThreadStarterOverride {
  explicit ThreadStarterOverride(DetachedThreadStarter starter) { set_restart_thread_starter_for_testing(std::move(starter)); }
  ~ThreadStarterOverride() { set_restart_thread_starter_for_testing(nullptr); }
};

// Works like the override above. The hook may refer to locals of the test, so declare those before
// this object: it is then destroyed first.
struct WatcherHookOverride {
  explicit WatcherHookOverride(std::function<void()> hook) { set_reset_watcher_stop_hook(std::move(hook)); }
  ~WatcherHookOverride() { set_reset_watcher_stop_hook(nullptr); }
};

// Turns a JSON list into plain strings so that the comparison covers the order as well as the
// content.
std::vector<std::string> texts(const Json& list) { return list.get<std::vector<std::string>>(); }

TEST(ResetLocalData, DeletesTheFourTargetsInOrderThenRestarts) {
  HostHarness h;
  write_text(h.data_dir / "sync_state.json", "{}");
  fs::create_directories(h.data_dir / "versions" / kPageA);
  write_text(h.data_dir / "versions" / kPageA / "1-x.json", "{}");
  write_text(h.data_dir / "onboarding.json", "{}");
  // A bystander that is not among the targets and must be the one file left at the end.
  write_text(h.data_dir / "keep.json", "{}");
  bool vault_there_when_stopped = false;
  // Notes whether the vault still exists at the moment the watcher is stopped, which is what
  // proves the order of the two steps.
  WatcherHookOverride hook([&] { vault_there_when_stopped = fs::exists(h.root); });

  CallOutcome out = h.call_with_host("reset_local_data");
  ASSERT_TRUE(out.resolved) << out.value.dump();
  EXPECT_EQ(texts(out.value["deletedPaths"]),
            (std::vector<std::string>{(h.data_dir / "sync_state.json").string(), (h.data_dir / "vault").string(),
                                      (h.data_dir / "versions").string(), (h.data_dir / "onboarding.json").string()}));
  EXPECT_EQ(out.value["failedPaths"], Json::array());
  EXPECT_EQ(out.value["scheduledExit"], true);
  EXPECT_TRUE(vault_there_when_stopped) << "the watcher is stopped before anything is deleted";
  EXPECT_EQ(names_in(h.data_dir), (std::vector<std::string>{"keep.json"}));
  EXPECT_TRUE(h.host.wait_for_restart());
  // The thread did the restart, so the main-loop timer must not have been asked for too.
  EXPECT_TRUE(h.host.timer_delays.empty());
}

// A new harness has the vault but none of the other three targets. Those are not reported as
// deleted or failed, and nothing is logged about them.
TEST(ResetLocalData, AbsentTargetsAreInNeitherList) {
  HostHarness h;
  ::testing::internal::CaptureStderr();
  CallOutcome out = h.call_with_host("reset_local_data");
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(out.resolved);
  EXPECT_EQ(texts(out.value["deletedPaths"]), (std::vector<std::string>{(h.data_dir / "vault").string()}));
  EXPECT_EQ(log, "");
  // Needed even though the result is not the point here: the restart thread calls into h.host,
  // which ends with this test.
  EXPECT_TRUE(h.host.wait_for_restart());
}

TEST(ResetLocalData, AVaultLinkIsRemovedAndItsTargetKept) {
  HostHarness h;
  const fs::path elsewhere = h.temp.path() / "elsewhere";
  // Moves the vault away and puts a link in its place, so the reset meets a link under the usual
  // name.
  fs::rename(h.root, elsewhere);
  fs::create_directory_symlink(elsewhere, h.root);
  CallOutcome out = h.call_with_host("reset_local_data");
  ASSERT_TRUE(out.resolved);
  // symlink_status does not follow links, so this shows that the link itself is gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(h.root)));
  EXPECT_TRUE(fs::exists(elsewhere / "velmor_pages"));
  EXPECT_TRUE(h.host.wait_for_restart());
}

TEST(ResetLocalData, AFailedDeletionIsListedAndTheRestGoes) {
  HostHarness h;
  fs::create_directories(h.data_dir / "versions");
  write_text(h.data_dir / "onboarding.json", "{}");
  // Deletions report an errno value. This one refuses "versions" with EBUSY and passes other paths
  // to the real function, so a failure falls between two deletions that succeed.
  h.ops.remove_tree = [&](const fs::path& p) { return p.filename() == "versions" ? EBUSY : h.system.remove_tree(p); };
  ::testing::internal::CaptureStderr();
  CallOutcome out = h.call_with_host("reset_local_data");
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(out.resolved);
  const std::string versions = (h.data_dir / "versions").string();
  ASSERT_EQ(out.value["failedPaths"].size(), 1u);
  EXPECT_EQ(out.value["failedPaths"][0]["path"], versions);
  const std::string error = out.value["failedPaths"][0]["error"];
  EXPECT_TRUE(error.starts_with("Device or resource busy")) << error;
  EXPECT_EQ(texts(out.value["deletedPaths"]),
            (std::vector<std::string>{(h.data_dir / "vault").string(), (h.data_dir / "onboarding.json").string()}));
  // The log line and failedPaths must carry the same error text, so the text is taken from the
  // result and not spelled out.
  EXPECT_EQ(log, "[reset_local_data] Failed to delete " + versions + ": " + error + "\n");
  EXPECT_TRUE(h.host.wait_for_restart());
}

// With no thread to be had, the reset falls back to a main-loop timer of 120 ms and still reports
// a scheduled exit.
TEST(ResetLocalData, WithoutARestartThreadTheMainLoopTimerRestarts) {
  HostHarness h;
  ThreadStarterOverride no_threads([](std::function<void()>) { return std::optional<std::string>("Resource temporarily unavailable"); });
  ::testing::internal::CaptureStderr();
  CallOutcome out = h.call_with_host("reset_local_data");
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(out.resolved) << out.value.dump();
  EXPECT_EQ(out.value["scheduledExit"], true);
  EXPECT_EQ(h.host.timer_delays, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(120)}));
  // No wait is needed, since the recording host runs the timer's function inside the call.
  EXPECT_EQ(h.host.restarts(), 1);
  EXPECT_NE(log.find("[reset_local_data] Failed to start the restart thread: Resource temporarily unavailable"),
            std::string::npos);
}

// With both ways to restart closed, the command fails, and its message carries the reason the
// thread could not be started.
TEST(ResetLocalData, WhenNothingCanRestartTheResetFails) {
  HostHarness h;
  h.host.has_main_loop = false;
  ThreadStarterOverride no_threads([](std::function<void()>) { return std::optional<std::string>("no threads"); });
  ::testing::internal::CaptureStderr();
  CallOutcome out = h.call_with_host("reset_local_data");
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(out.is_error("ResetFailed"));
  EXPECT_EQ(out.message(), "Failed to schedule restart: no threads");
  EXPECT_EQ(out.value["details"], nullptr);
  EXPECT_EQ(h.host.restarts(), 0);
}

struct RevealHarness : HostHarness {
  RevealHarness() {
    page({kPageA});
    // What the host is asked to show is a canonical path, and the temporary directory may itself
    // be reached through a link, so expected paths are built on this. Log lines are compared with
    // the plain root.
    canonical_root = fs::canonical(root);
  }
  // Returns the command's result, which is the number of paths shown, together with what was
  // logged during the call.
  std::pair<Json, std::string> reveal(std::vector<std::string> paths) {
    ::testing::internal::CaptureStderr();
    CallOutcome out = call_with_host("reveal_vault_paths", Json{{"paths", paths}});
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(out.resolved) << out.value.dump();
    return {out.value, log};
  }
  fs::path canonical_root;
};

// A relative path is taken from the vault root, and a file is shown selected in its folder, not
// opened.
TEST(RevealVaultPaths, ARelativePageFileIsShownInItsFolder) {
  RevealHarness h;
  auto [count, log] = h.reveal({"velmor_pages/" + std::string(kPageA) + ".json"});
  EXPECT_EQ(count, 1);
  ASSERT_EQ(h.host.reveals.size(), 1u);
  EXPECT_EQ(h.host.reveals[0].first, h.canonical_root / "velmor_pages" / (std::string(kPageA) + ".json"));
  EXPECT_EQ(h.host.reveals[0].second, RevealMode::ShowInFolder);
  EXPECT_EQ(log, "");
}

TEST(RevealVaultPaths, ADirectoryIsOpened) {
  RevealHarness h;
  auto [count, log] = h.reveal({(h.root / ".app" / "trash").string()});
  EXPECT_EQ(count, 1);
  ASSERT_EQ(h.host.reveals.size(), 1u);
  EXPECT_EQ(h.host.reveals[0].second, RevealMode::OpenFolder);
}

// The host gets the link's target and not the link, so what is shown is the same path that was
// checked against the vault.
TEST(RevealVaultPaths, TheCheckedCanonicalPathIsWhatIsShown) {
  RevealHarness h;
  const fs::path link = h.root / "shortcut.json";
  fs::create_symlink(h.active_path(kPageA), link);
  auto [count, log] = h.reveal({link.string()});
  EXPECT_EQ(count, 1);
  ASSERT_EQ(h.host.reveals.size(), 1u);
  EXPECT_EQ(h.host.reveals[0].first, h.canonical_root / "velmor_pages" / (std::string(kPageA) + ".json"));
}

TEST(RevealVaultPaths, PathsOutsideTheVaultAreSkipped) {
  RevealHarness h;
  const fs::path outside = h.temp.path() / "secret.txt";
  write_text(outside, "x");
  fs::create_symlink(outside, h.root / "escape.txt");
  // Three ways out of the vault: an absolute path, climbing with "..", and a link inside the vault
  // that leads outside. The log names them as they were asked for, joined to the root if relative,
  // without resolving them.
  auto [count, log] = h.reveal({outside.string(), "../../..", "escape.txt"});
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(h.host.reveals.empty());
  EXPECT_EQ(log, "[reveal] Skipping path outside vault root: " + outside.string() + "\n" +
                     "[reveal] Skipping path outside vault root: " + (h.root / "../../..").string() + "\n" +
                     "[reveal] Skipping path outside vault root: " + (h.root / "escape.txt").string() + "\n");
}

// The parent directory exists, so the path can be placed inside the vault and is not skipped. It
// then fails as something that cannot be shown, and the host is never asked.
TEST(RevealVaultPaths, AMissingPathInsideTheVaultCannotBeShown) {
  RevealHarness h;
  auto [count, log] = h.reveal({"velmor_pages/missing.json"});
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(h.host.reveals.empty());
  EXPECT_EQ(log, "[reveal] Failed to reveal path " + (h.root / "velmor_pages/missing.json").string() +
                     ": Reveal path command failed\n");
}

TEST(RevealVaultPaths, PathsThatCannotBeResolvedAreSkipped) {
  RevealHarness h;
  // The first path has no existing parent to resolve. The second needs its length of 3 given, or
  // the string would end at the NUL and become plain "a".
  auto [count, log] = h.reveal({"no/such/dir/file.json", std::string("a\0b", 3)});
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(log.starts_with("[reveal] Skipping path (resolve failed): Resolve reveal parent path: ")) << log;
  EXPECT_NE(log.find("[reveal] Skipping path (resolve failed): Reveal path contains a NUL byte"), std::string::npos) << log;
}

TEST(RevealVaultPaths, FileManagerFailuresAreLoggedAndNotCounted) {
  RevealHarness h;
  // With false in the first field the host's text reaches the log, behind a prefix that differs
  // for files and directories. With true, further down, the line ends in a general message about
  // the command.
  h.host.reveal_failure = RevealFailure{false, "The name org.freedesktop.FileManager1 was not provided"};
  auto [count, log] = h.reveal({"velmor_pages/" + std::string(kPageA) + ".json", "velmor_pages"});
  EXPECT_EQ(count, 0);
  const std::string file = (h.root / "velmor_pages" / (std::string(kPageA) + ".json")).string();
  EXPECT_NE(log.find("[reveal] Failed to reveal path " + file +
                     ": Reveal file in Finder: The name org.freedesktop.FileManager1 was not provided\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(": Open directory in Finder: "), std::string::npos) << log;
  h.host.reveal_failure = RevealFailure{true, "exit status 1"};
  auto [again, log2] = h.reveal({"velmor_pages"});
  EXPECT_EQ(again, 0);
  EXPECT_NE(log2.find(": Reveal path command failed\n"), std::string::npos) << log2;
}

// An empty list is a valid request: the command resolves with a count of zero.
TEST(RevealVaultPaths, AnEmptyListShowsNothingAndLogsNothing) {
  RevealHarness h;
  auto [count, log] = h.reveal({});
  EXPECT_EQ(count, 0);
  EXPECT_EQ(log, "");
}

}  // namespace
}  // namespace velmor
