// The new-note shortcut's state machine and the main window's close and reopen handling.
#include <gtest/gtest.h>

#include "shell/global_shortcut.h"
#include "shell/window_lifecycle.h"
#include "support/fake_app.h"

namespace velmor {
namespace {

using testing::FakeWindow;

struct ShortcutFixture : ::testing::Test {
  ShortcutFixture() {
    app.windows["main"] = std::make_unique<FakeWindow>("main");
    main = app.windows["main"].get();
    // Fallbacks never outlive the test: they are queued here and run by hand.
    set_reveal_fallback_starter_for_testing([this](std::function<void()> body) {
      // The body is only kept, and true reports it as started, so the code under test leaves the
      // reveal pending.
      queued_fallbacks.push_back(std::move(body));
      return true;
    });
  }
  // The starter set in the constructor captures this fixture and is held outside it, so it must be
  // replaced before the fixture is gone.
  ~ShortcutFixture() override { set_reveal_fallback_starter_for_testing({}); }
  std::vector<std::function<void()>> queued_fallbacks;
  std::vector<Json> new_note_events() {
    std::vector<Json> out;
    for (const auto& e : app.events())
      if (e.event == "velmor:global-new-note") out.push_back(e.payload);
    return out;
  }
  testing::TempDir temp;
  testing::FakeAppHandle app{temp.path()};
  AppState state{temp.path()};
  // Borrowed from app.windows, which owns the window; it dangles once a test clears that map.
  FakeWindow* main;
};

// Four calls give two events: the second press comes without a release in between and is dropped,
// while the release on the third call lets the fourth count again.
TEST_F(ShortcutFixture, VisibleWindowGetsOneEventPerPressAndNoReveal) {
  handle_global_shortcut(app, state, true);
  handle_global_shortcut(app, state, true);  // auto-repeat
  handle_global_shortcut(app, state, false);
  handle_global_shortcut(app, state, true);
  EXPECT_EQ(new_note_events(), (std::vector<Json>{{{"revealWhenReady", false}}, {{"revealWhenReady", false}}}));
  EXPECT_FALSE(state.reveal_pending);
  EXPECT_FALSE(main->focused);
}

TEST_F(ShortcutFixture, HiddenWindowWaitsForTheSignalAndIgnoresPressesMeanwhile) {
  main->visible = false;
  handle_global_shortcut(app, state, true);
  EXPECT_TRUE(state.reveal_pending);
  EXPECT_FALSE(main->visible);
  EXPECT_EQ(queued_fallbacks.size(), 1u);
  // The release rules out auto-repeat as the reason the next press is ignored, which leaves the
  // pending reveal as the only cause.
  handle_global_shortcut(app, state, false);
  handle_global_shortcut(app, state, true);  // pending: no second note
  EXPECT_EQ(new_note_events().size(), 1u);
  EXPECT_EQ(new_note_events()[0], (Json{{"revealWhenReady", true}}));

  signal_ready_to_reveal(app, state);
  EXPECT_TRUE(main->visible && main->focused);
  EXPECT_FALSE(state.reveal_pending);
  // Nothing pending: the signal changes nothing.
  main->focused = false;
  // The focus was cleared by hand just before, so a second reveal would be visible as focus coming
  // back.
  signal_ready_to_reveal(app, state);
  EXPECT_FALSE(main->focused);
}

TEST_F(ShortcutFixture, FallbackRevealsAMinimisedWindowWithoutTheSignal) {
  main->minimized = true;
  std::function<void()> queued;
  handle_global_shortcut(app, state, true);
  ASSERT_TRUE(state.reveal_pending);
  // The press above already put its own fallback into queued_fallbacks, where it stays unrun. This
  // one goes through a starter of its own, so the test can run exactly this body, with no delay.
  schedule_global_new_note_reveal_timeout(app, state, std::chrono::milliseconds(0), [&](std::function<void()> body) {
    queued = std::move(body);
    return true;
  });
  ASSERT_TRUE(queued);
  queued();
  EXPECT_FALSE(main->minimized);
  EXPECT_TRUE(main->focused);
  EXPECT_FALSE(state.reveal_pending);
}

TEST_F(ShortcutFixture, AFallbackThatCannotStartRevealsAtOnce) {
  main->visible = false;
  // Set by hand in place of a shortcut press, since a fallback only has something to reveal while
  // this flag is set.
  state.reveal_pending = true;
  ::testing::internal::CaptureStderr();
  // The starter refuses the body, so nothing is left to run later: the window must be visible and
  // the flag cleared by the time this call returns.
  schedule_global_new_note_reveal_timeout(app, state, std::chrono::milliseconds(500),
                                          [](std::function<void()>) { return false; });
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(main->visible);
  EXPECT_FALSE(state.reveal_pending);
}

TEST_F(ShortcutFixture, NothingHappensWhileExitingOrWithoutAMainWindow) {
  on_exit_requested(state);
  handle_global_shortcut(app, state, true);
  EXPECT_TRUE(new_note_events().empty());

  // The first state already carries the exit request, which drops a press early; a fresh one is
  // needed to reach the lookup of the window and its message.
  AppState fresh(temp.path());
  app.windows.clear();
  ::testing::internal::CaptureStderr();
  handle_global_shortcut(app, fresh, true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[shortcut] main window not found for Ctrl+Cmd+O\n");
  EXPECT_TRUE(new_note_events().empty());
}

TEST_F(ShortcutFixture, ThePrimaryLabelStandsInForMain) {
  // This destroys the "main" window, so the checks go through the map instead of the fixture's
  // pointer.
  app.windows.clear();
  app.windows["primary"] = std::make_unique<FakeWindow>("primary");
  app.windows["primary"]->visible = false;
  handle_global_shortcut(app, state, true);
  signal_ready_to_reveal(app, state);
  EXPECT_TRUE(app.windows["primary"]->visible);
}

TEST_F(ShortcutFixture, CloseHidesTheMainWindowUnlessExiting) {
  // True means the close was turned into hiding the window; false, as for the editor window below,
  // lets it go ahead.
  EXPECT_TRUE(on_close_requested(app, state, "main"));
  EXPECT_FALSE(main->visible);
  EXPECT_FALSE(on_close_requested(app, state, "editor-abc"));  // editor windows close normally
  on_reopen(app);
  EXPECT_TRUE(main->visible && main->focused);
  on_exit_requested(state);
  // The same call as at the start now returns false and leaves the window visible, because the
  // exit request came first.
  EXPECT_FALSE(on_close_requested(app, state, "main"));
  EXPECT_TRUE(main->visible);
}

}  // namespace
}  // namespace velmor
