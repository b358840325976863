// Start-up environment: which ".env" files are read, in which order, and what they may set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "shell/env_files.h"
#include "support/fake_app.h"

namespace velmor {
namespace {

// Checks how start-up turns .env files into environment variables: a list of candidate files is
// built first and then loaded in order, and the first value found for a name stays. The tests use
// real files in a temporary directory and the real process environment. That environment is shared
// with every other test in the same run, so a test must set or clear the names it depends on
// before loading.
void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

TEST(EnvFiles, CandidatesInOrderWithoutRepeats) {
  EXPECT_EQ(env_file_candidates("/p/native", fs::path("/elsewhere")),
            (std::vector<fs::path>{"/p/native/.env", "/p/.env", "/elsewhere/.env"}));
  // The working directory is also the project's parent here, so /p/.env would come up twice and is
  // listed once, at its earlier place.
  EXPECT_EQ(env_file_candidates("/p/native", fs::path("/p")), (std::vector<fs::path>{"/p/native/.env", "/p/.env"}));
  EXPECT_EQ(env_file_candidates("/p/native", std::nullopt), (std::vector<fs::path>{"/p/native/.env", "/p/.env"}));
}

TEST(EnvFiles, ProcessEnvironmentWinsThenEarlierFilesAndOnlyOurPrefixIsTaken) {
  velmor::testing::TempDir t;
  fs::create_directories(t.path() / "project" / "native");
  fs::create_directories(t.path() / "cwd" / ".env");  // a directory of that name is skipped
  write(t.path() / "project" / "native" / ".env",
        "# comment\nVELMOR_T_FIRST=project\nexport VELMOR_T_QUOTED=\"a b\"\nPATH_T_OTHER=evil\n");
  // VELMOR_T_FIRST is also set by the file read earlier, so "parent" must lose there, while
  // VELMOR_T_SECOND appears only here and is taken.
  write(t.path() / "project" / ".env",
        "VELMOR_T_FIRST=parent\nVELMOR_T_SECOND=parent\nVELMOR_UPDATER_PUBLIC_KEY=stray\nLD_PRELOAD=/x.so\n");
  ::setenv("VELMOR_T_ENV", "process", 1);
  write(t.path() / "project" / "native" / ".env.extra", "");
  ::unsetenv("VELMOR_UPDATER_PUBLIC_KEY");
  ::unsetenv("LD_PRELOAD");

  load_env_files(env_file_candidates(t.path() / "project" / "native", t.path() / "cwd"));
  // Returns a marker for an unset name, so that unset and set to nothing do not look the same.
  auto get = [](const char* name) { const char* v = std::getenv(name); return v ? std::string(v) : std::string("<unset>"); };
  EXPECT_EQ(get("VELMOR_T_FIRST"), "project");
  EXPECT_EQ(get("VELMOR_T_SECOND"), "parent");
  EXPECT_EQ(get("VELMOR_T_QUOTED"), "a b");
  EXPECT_EQ(get("VELMOR_T_ENV"), "process");
  EXPECT_EQ(get("PATH_T_OTHER"), "<unset>");
  EXPECT_EQ(get("LD_PRELOAD"), "<unset>");
  // This name carries the accepted prefix and is still not taken from a file; the override has to
  // come from the process environment.
  EXPECT_EQ(get("VELMOR_UPDATER_PUBLIC_KEY"), "<unset>");
}

TEST(EnvFiles, UpdaterKeyOverrideIsTrimmedAndIgnoredWhenBlank) {
  struct Case { const char* value; std::optional<std::string> expected; } cases[] = {
      {nullptr, std::nullopt}, {"   \t", std::nullopt}, {"  KEY  ", "KEY"}, {"K", "K"}};
  for (const auto& c : cases) {
    // The last argument of 1 makes setenv overwrite the value left by the previous row.
    if (c.value) ::setenv("VELMOR_UPDATER_PUBLIC_KEY", c.value, 1);
    else ::unsetenv("VELMOR_UPDATER_PUBLIC_KEY");
    EXPECT_EQ(updater_key_override(), c.expected) << (c.value ? c.value : "unset");
  }
  ::unsetenv("VELMOR_UPDATER_PUBLIC_KEY");
}

}  // namespace
}  // namespace velmor
