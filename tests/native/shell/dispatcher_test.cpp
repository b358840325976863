// The dispatcher's matching, its plain-text rejections and the asynchronous frame.
#include <gtest/gtest.h>

#include <atomic>

#include "support/fake_app.h"

namespace velmor {
namespace {

using testing::call_command;
using testing::CommandHarness;

// A small table of made-up commands that show the frame's behaviour.
struct FrameFixture : ::testing::Test {
  // Fills the table with one command for each path through the frame: an echo, a handler error, a
  // result that cannot be written, pool work that needs the vault root, and two kinds of work that
  // throw. The lambdas capture this to reach handler_runs, so the table must not outlive the
  // fixture.
  FrameFixture() {
    table.add_sync("echo_title", [this](CommandContext&, CommandArgs& a) -> Answer {
      std::string title = a.text("title");
      auto folder = a.optional_text("folderId");
      // Counted after both reads, so a refused argument leaves the counter at zero and the tests
      // can tell that the handler's work did not begin.
      ++handler_runs;
      return Json{{"title", title}, {"folderId", folder ? Json(*folder) : Json(nullptr)}};
    });
    table.add_sync("fails", [](CommandContext&, CommandArgs&) -> Answer {
      return app_error("NotFound", "Page not found");
    });
    // These two bytes are not valid UTF-8. The Json value can hold them, and the failure comes
    // only when the answer is written out as text.
    table.add_sync("bad_result", [](CommandContext&, CommandArgs&) -> Answer { return Json("\xff\xfe"); });
    // The command has two stages: the outer function reads the arguments and the returned work
    // runs later with the vault root. The position is captured by value because the argument
    // reader is only a reference parameter of the first stage.
    table.add_async("slow_move", [this](CommandContext&, CommandArgs& a) -> PoolWork {
      auto position = a.count("position");
      return [this, position](const std::optional<fs::path>& root) -> Answer {
        ++handler_runs;
        return Json{{"position", position}, {"root", root ? root->string() : ""}};
      };
    });
    // No message prefix is given here, so the answer uses the one made from the command's name,
    // "trash_folder task failed: ".
    table.add_async("trash_folder", [](CommandContext&, CommandArgs&) -> PoolWork {
      return [](const std::optional<fs::path>&) -> Answer { throw std::runtime_error("disk on fire"); };
    });
    table.add_async(
        "init_default_vault",
        [](CommandContext&, CommandArgs&) -> PoolWork {
          return [](const std::optional<fs::path>&) -> Answer { throw std::runtime_error("boom"); };
        },
        /*reads_vault_root=*/false, "Startup vault initialization task failed: ");
  }

  // Members are built in this order and destroyed in reverse. The directory comes first because
  // app and state take its path, and it is removed last; the dispatcher comes after the three
  // objects whose addresses it holds.
  velmor::testing::TempDir temp;
  velmor::testing::FakeAppHandle app{temp.path()};
  AppState state{temp.path()};
  CommandTable table;
  Dispatcher dispatcher{&table, &app, &state};
  // Atomic because asynchronous work may raise it away from the test's thread.
  std::atomic<int> handler_runs{0};
};

TEST_F(FrameFixture, NamesMatchExactly) {
  // Near misses: a shortened name, other letter case, a trailing space and the empty name. None
  // may be trimmed or folded into a match.
  for (const char* name : {"echo_titl", "Echo_title", "echo_title ", "", "ECHO_TITLE"}) {
    auto outcome = call_command(dispatcher, name, Json{{"title", "x"}});
    // An unknown name is reported as not handled, which differs from a rejection, where the
    // command was found and answered.
    EXPECT_FALSE(outcome.handled) << name;
  }
  EXPECT_EQ(handler_runs, 0);
  EXPECT_TRUE(call_command(dispatcher, "echo_title", Json{{"title", "x"}}).resolved);
}

TEST_F(FrameFixture, ArgumentFailuresArePlainTextAndTheHandlerDoesNotRun) {
  struct Case {
    Json args;
    const char* fragment;
  } cases[] = {
      {Json{{"folderId", "f"}}, "title"},
      {Json{{"title", 5}}, "title"},
      {Json{{"title", "t"}, {"folderId", 7}}, "folderId"},
  };
  for (const auto& c : cases) {
    auto outcome = call_command(dispatcher, "echo_title", c.args);
    ASSERT_TRUE(outcome.handled);
    EXPECT_TRUE(outcome.is_plain_rejection()) << outcome.value.dump();
    EXPECT_NE(outcome.value.get<std::string>().find(c.fragment), std::string::npos) << outcome.value.dump();
  }
  // No argument object at all, which must be refused like a bad argument and not treated as an
  // empty object.
  auto raw = call_command(dispatcher, "echo_title", std::nullopt);
  EXPECT_TRUE(raw.is_plain_rejection());
  EXPECT_EQ(handler_runs, 0);
}

TEST_F(FrameFixture, OptionalNullAndMissingAreTheSameAndExtraKeysAreIgnored) {
  auto a = call_command(dispatcher, "echo_title", Json{{"title", "t"}, {"folderId", nullptr}});
  auto b = call_command(dispatcher, "echo_title", Json{{"title", "t"}, {"app", 1}, {"state", "x"}});
  EXPECT_EQ(a.value, b.value);
  EXPECT_TRUE(a.value["folderId"].is_null());
}

TEST_F(FrameFixture, HandlerErrorsKeepTheWireForm) {
  auto outcome = call_command(dispatcher, "fails");
  ASSERT_FALSE(outcome.resolved);
  EXPECT_EQ(outcome.value, (Json{{"code", "NotFound"}, {"message", "Page not found"}, {"details", nullptr}}));
  // The Json object writes its keys in sorted order, so details comes before message whatever
  // order they were set in.
  EXPECT_EQ(outcome.value.dump(), R"({"code":"NotFound","details":null,"message":"Page not found"})");
}

TEST_F(FrameFixture, AResultThatCannotBeWrittenIsAPlainRejection) {
  auto outcome = call_command(dispatcher, "bad_result");
  EXPECT_TRUE(outcome.is_plain_rejection());
}

TEST_F(FrameFixture, AsyncCommandsCheckArgumentsOnTheirTaskThenTheVaultRoot) {
  // No vault root is set yet, so a plain rejection here, and not InvalidVault, shows that the
  // arguments are checked before the root.
  auto bad = call_command(dispatcher, "slow_move", Json{{"position", -1}});
  EXPECT_TRUE(bad.is_plain_rejection());
  auto fraction = call_command(dispatcher, "slow_move", Json{{"position", 1.5}});
  EXPECT_TRUE(fraction.is_plain_rejection());

  // The arguments are now valid and the missing root becomes the reason. This is an error with a
  // code, unlike the plain text given for bad arguments, and the work itself has still not run.
  auto no_root = call_command(dispatcher, "slow_move", Json{{"position", 3}});
  EXPECT_TRUE(no_root.is_error("InvalidVault"));
  EXPECT_EQ(no_root.message(), "No folder selected");
  EXPECT_EQ(handler_runs, 0);

  *state.vault_root.lock() = temp.path();
  auto ok = call_command(dispatcher, "slow_move", Json{{"position", 3}});
  ASSERT_TRUE(ok.resolved);
  EXPECT_EQ(ok.value["position"], 3);
  EXPECT_EQ(ok.value["root"], temp.path().string());
}

TEST_F(FrameFixture, APoisonedVaultRootLockIsReported) {
  // Puts the lock in its poisoned state, which must be reported with its own message and not
  // confused with a root that was never chosen.
  state.vault_root.mark_poisoned_for_test();
  auto outcome = call_command(dispatcher, "slow_move", Json{{"position", 0}});
  EXPECT_TRUE(outcome.is_error("InvalidVault"));
  EXPECT_EQ(outcome.message(), "Folder state unavailable");
}

TEST_F(FrameFixture, WorkThatThrowsAnswersInternalWithTheCommandsPrefix) {
  *state.vault_root.lock() = temp.path();
  auto trash = call_command(dispatcher, "trash_folder", Json{{"id", "x"}});
  // The exception's text appears twice: after the command's prefix in the message, and alone under
  // details.error.
  EXPECT_EQ(trash.value, (Json{{"code", "Internal"},
                               {"message", "trash_folder task failed: disk on fire"},
                               {"details", {{"error", "disk on fire"}}}}));
  // The start-up command needs no root and has its own prefix.
  *state.vault_root.lock() = std::nullopt;
  auto init = call_command(dispatcher, "init_default_vault");
  EXPECT_EQ(init.message(), "Startup vault initialization task failed: boom");
}

TEST_F(FrameFixture, MissingStateIsAPlainRejection) {
  // A null state has to be caught for both kinds of command before the state is used, so neither
  // call may reach its handler.
  Dispatcher no_state{&table, &app, nullptr};
  EXPECT_TRUE(call_command(no_state, "echo_title", Json{{"title", "x"}}).is_plain_rejection());
  EXPECT_TRUE(call_command(no_state, "slow_move", Json{{"position", 1}}).is_plain_rejection());
}

TEST(GetVaultRoot, FreshStateHasNoRootNoGenerationAndNoFlags) {
  AppState state("/tmp/x");
  auto root = get_vault_root(state);
  ASSERT_FALSE(root.ok());
  EXPECT_EQ(testing::plain_json(to_wire(root.error())), (Json{{"code", "InvalidVault"}, {"message", "No folder selected"}, {"details", nullptr}}));
  EXPECT_EQ(state.vault_generation->load(), 0u);
  // sync_in_progress is held through a pointer, hence the dereference; a single flag set at start
  // would fail the check.
  EXPECT_FALSE(state.reveal_pending || state.shortcut_key_down || state.app_exiting || *state.sync_in_progress);
}

TEST(IoError, CarriesTheSystemsTextAndNumber) {
  // The context, the system's text and the number are joined, so ENOENT gives "Failed to read
  // page: No such file or directory (os error 2)". The details keep the part after the context.
  auto error = io_error("Failed to read page", std::error_code(ENOENT, std::generic_category()));
  EXPECT_EQ(error.code, "IoError");
  EXPECT_EQ(error.message, "Failed to read page: No such file or directory (os error 2)");
  EXPECT_EQ(error.details, (Json{{"error", "No such file or directory (os error 2)"}}));
}

}  // namespace
}  // namespace velmor
