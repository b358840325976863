// Saves interrupted by SIGKILL at random moments: every page file must stay complete and every
// save that was answered must be on disk.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fmt/format.h>
#include <map>
#include <mutex>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/fake_app.h"
#include "support/recorded_writes.h"
#include "vault/page_store.h"
#include "vault/vault_paths.h"
#include "vault_test_util.h"

namespace velmor {
namespace {

using testing::read_text;

// Consecutive revisions go to the three pages in turn, so the save in progress at the kill is on a
// different page from the last answered one.
constexpr int kSavedPages = 3;
constexpr int kRounds = 12;

std::string page_id(int i) { return fmt::format("{:08x}-0000-4000-8000-000000000000", i + 1); }
int page_index(std::int64_t revision) { return static_cast<int>(revision % kSavedPages); }

// The child: saves forever, reporting each answered revision on the pipe.
[[noreturn]] void run_saves(const fs::path& root, const fs::path& data, std::int64_t first_revision, int report_fd) {
  testing::RecordedWrites recent;
  std::mutex lock;
  const std::string filler(8000, 'x');
  for (std::int64_t rev = first_revision;; ++rev) {
    PageFile page = testing::sample_page(page_id(page_index(rev)), fmt::format("rev {}", rev));
    page.content["body"] = filler;
    auto saved = write_page_to_disk(root, data, page, std::nullopt, recent, lock);
    // _exit skips the exit handlers and buffered test output inherited through fork. Codes 2 and 3
    // show up in the parent's message when the child was not killed by a signal.
    if (!saved) _exit(2);
    // A revision is reported only after its save has returned, so at most one finished save can be
    // unreported. A pipe write this small is atomic, so the parent never reads half a revision.
    if (::write(report_fd, &rev, sizeof rev) != sizeof rev) _exit(3);
  }
}

std::int64_t revision_in(const PageFile& page) { return std::stoll(page.title.substr(4)); }

TEST(VaultCrashSafety, KilledSavesLeaveCompletePagesAndEveryAnsweredSave) {
  testing::TempDir t;
  const fs::path root = t.path() / "vault";
  const fs::path data = t.path() / "data";
  ASSERT_TRUE(ensure_vault_layout(root).ok());
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pause_us(0, 20000);

  std::map<int, std::int64_t> answered;  // page → newest answered revision
  std::int64_t next_revision = 0;
  for (int round = 0; round < kRounds; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      run_saves(root, data, next_revision, fds[1]);
    }
    ::close(fds[1]);
    // Let at least one save be answered, then kill at a random moment.
    std::int64_t rev;
    // Blocks until the first report. With the parent's own write end closed, a child that exits
    // early gives end of file here instead of a hang.
    ASSERT_EQ(::read(fds[0], &rev, sizeof rev), static_cast<ssize_t>(sizeof rev)) << "the child failed to save";
    std::vector<std::int64_t> reported{rev};
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << WEXITSTATUS(status);
    std::string rest;
    char buffer[4096];
    // Reports already in the pipe outlive the child, and its death closes the last write end, so
    // this loop ends.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) rest.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    for (std::size_t i = 0; i + sizeof rev <= rest.size(); i += sizeof rev) {
      std::memcpy(&rev, rest.data() + i, sizeof rev);
      reported.push_back(rev);
    }
    for (std::int64_t r : reported) answered[page_index(r)] = std::max(answered[page_index(r)], r);
    // The save that was running when the kill came may or may not have landed.
    const std::int64_t in_flight = reported.back() + 1;

    for (int i = 0; i < kSavedPages; ++i) {
      fs::path file = root / "velmor_pages" / (page_id(i) + ".json");
      // An early kill can come before this page had an answered save, and then nothing is promised
      // about its file.
      if (!answered.count(i)) continue;
      ASSERT_TRUE(fs::exists(file)) << "round " << round << ": answered page " << i << " is missing";
      PageFile page;
      ASSERT_NO_THROW(page = read_page_file(read_text(file))) << "round " << round << ": page " << i << " is torn";
      std::int64_t on_disk = revision_in(page);
      // If revision 7 was the last report, 8 was in flight and belongs to page 2. Page 2 may hold
      // 5 or 8, while pages 0 and 1 must hold exactly 6 and 7.
      bool in_flight_here = page_index(in_flight) == i && on_disk == in_flight;
      EXPECT_TRUE(on_disk == answered[i] || in_flight_here)
          << "round " << round << ": page " << i << " holds rev " << on_disk << ", answered " << answered[i];
      // A landed save becomes the new baseline, because the next round may be killed before it
      // writes this page again.
      if (in_flight_here) answered[i] = in_flight;
    }
    // The in-flight number is skipped whether or not it landed, so one revision never stands for
    // two saves.
    next_revision = in_flight + 1;
  }

  // Every version kept along the way is a complete page file too.
  for (int i = 0; i < kSavedPages; ++i) {
    fs::path dir = data / "versions" / page_id(i);
    for (const auto& name : testing::names_in(dir)) {
      // A kill can leave a partly written temporary file behind, which is not a kept version.
      if (name.find(".tmp-") != std::string::npos) continue;
      EXPECT_NO_THROW(read_page_file(read_text(dir / name))) << name;
    }
  }
}

}  // namespace
}  // namespace velmor
