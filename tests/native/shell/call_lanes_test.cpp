// Commands that run off the main thread keep their caller's order: a caller's later calls take
// effect and are answered only after the earlier call has been answered; other callers are not
// held up.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fmt/format.h>
#include <future>
#include <mutex>

#include "listing/vault_fixture.h"
#include "support/fake_app.h"

namespace velmor {
namespace {

using namespace std::chrono_literals;

// Records the order in which answers arrive, from any thread.
struct AnswerLog {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::string> answers;

  void add(std::string what) {
    std::lock_guard l(mutex);
    answers.push_back(std::move(what));
    cv.notify_all();
  }
  bool wait_for(std::size_t n) {
    std::unique_lock l(mutex);
    return cv.wait_for(l, 10s, [&] { return answers.size() >= n; });
  }
  std::vector<std::string> snapshot() {
    std::lock_guard l(mutex);
    return answers;
  }
};

class LoggingResponder : public Responder {
 public:
  LoggingResponder(AnswerLog& log, std::string name) : log_(log), name_(std::move(name)) {}
  void resolve(std::string text) override { log_.add(name_ + " " + text); }
  void reject(std::string text) override { log_.add(name_ + " rejected " + text); }

 private:
  AnswerLog& log_;
  std::string name_;
};

struct LaneFixture : ::testing::Test {
  LaneFixture() {
    // Its work waits until the test opens the gate.
    table.add_sync_off_main("gated_read", [this](CommandContext&, CommandArgs& a) -> PoolWork {
      std::string tag = a.text("tag");
      return [this, tag](const std::optional<fs::path>&) -> Answer {
        gate.wait();
        return Json(tag + " saw " + std::to_string(effects.load()));
      };
    });
    table.add_sync("bump", [this](CommandContext&, CommandArgs&) -> Answer { return Json(++effects); });
    table.add_async("async_bump", [this](CommandContext&, CommandArgs&) -> PoolWork {
      return [this](const std::optional<fs::path>&) -> Answer { return Json(++effects); };
    });
    table.add_sync_off_main("bad_read", [](CommandContext&, CommandArgs& a) -> PoolWork {
      (void)a.text("missing");
      return [](const std::optional<fs::path>&) -> Answer { return Json(nullptr); };
    });
  }

  void call(const std::string& name, const std::string& lane, Json args = Json::object()) {
    ASSERT_TRUE(dispatch_command(dispatcher, CommandCall{name, std::move(args), std::make_shared<LoggingResponder>(log, name), lane}));
  }

  velmor::testing::TempDir temp;
  velmor::testing::FakeAppHandle app{temp.path()};
  AppState state{temp.path()};
  CommandTable table;
  Dispatcher dispatcher{&table, &app, &state};
  std::shared_future<void> gate;
  std::promise<void> open_gate;
  std::atomic<int> effects{0};
  AnswerLog log;
};

TEST_F(LaneFixture, ACallersLaterCallsWaitForItsCallOffTheMainThread) {
  gate = open_gate.get_future().share();
  call("gated_read", "main", Json{{"tag", "first"}});
  call("bump", "main");
  call("async_bump", "main");
  call("gated_read", "main", Json{{"tag", "second"}});
  call("bump", "main");
  // Another window is not held up by the first one's read.
  call("bump", "other");
  ASSERT_TRUE(log.wait_for(1));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(log.snapshot(), (std::vector<std::string>{"bump 1"}));
  EXPECT_EQ(effects, 1);

  open_gate.set_value();
  ASSERT_TRUE(log.wait_for(6));
  std::vector<std::string> answers = log.snapshot();
  // The asynchronous bump starts after the first read's answer; the second read may answer
  // before or after it, but the last bump only after the second read.
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_EQ(answers[1], "gated_read \"first saw 1\"");
  EXPECT_EQ(answers[2], "bump 2");
  std::ptrdiff_t second_read = -1, last_bump = -1;
  for (std::size_t i = 3; i < answers.size(); ++i) {
    if (answers[i].starts_with("gated_read \"second saw ")) second_read = static_cast<std::ptrdiff_t>(i);
    if (answers[i].starts_with("bump ")) last_bump = static_cast<std::ptrdiff_t>(i);
  }
  ASSERT_GE(second_read, 0);
  EXPECT_GT(last_bump, second_read);
}

TEST_F(LaneFixture, ARefusedCallOffTheMainThreadFreesItsLane) {
  call("bad_read", "main");
  ASSERT_TRUE(log.wait_for(1));
  call("bump", "main");
  ASSERT_TRUE(log.wait_for(2));
  std::vector<std::string> answers = log.snapshot();
  EXPECT_TRUE(answers[0].starts_with("bad_read rejected")) << answers[0];
  EXPECT_EQ(answers[1], "bump 1");
}

// The real listing: a page created right after a listing from the same window is not in it.
class ListingOrder : public velmor::testing::VaultFixture {};

TEST_F(ListingOrder, APageCreatedAfterAListingFromTheSameWindowIsNotInIt) {
  for (int i = 0; i < 200; ++i)
    put_page({.id = std::string(velmor::testing::kIdA).substr(0, 28) + fmt::format("{:08x}", i), .title = "p"});
  for (int round = 0; round < 5; ++round) {
    AnswerLog answers;
    ASSERT_TRUE(dispatch_command(h.dispatcher, CommandCall{"list_pages", Json::object(),
                                                            std::make_shared<LoggingResponder>(answers, "list"), "main"}));
    ASSERT_TRUE(dispatch_command(h.dispatcher, CommandCall{"create_page", Json{{"title", "late"}},
                                                            std::make_shared<LoggingResponder>(answers, "create"), "main"}));
    ASSERT_TRUE(answers.wait_for(2));
    std::vector<std::string> got = answers.snapshot();
    ASSERT_TRUE(got[0].starts_with("list {")) << got[0].substr(0, 200);
    ASSERT_TRUE(got[1].starts_with("create {")) << got[1].substr(0, 200);
    const Json listed = Json::parse(got[0].substr(5));
    EXPECT_EQ(listed.at("pages").size(), 200u + round);
  }
}

}  // namespace
}  // namespace velmor
