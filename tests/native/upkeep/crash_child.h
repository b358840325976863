#pragma once
// What the crash tests run in forked children: a fresh dispatcher (the parent's threads do not
// survive a fork) and a body run to its end.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "shell/app_state.h"
#include "shell/chosen_paths.h"
#include "shell/command_table.h"
#include "shell/dispatcher.h"
#include "support/fake_app.h"

namespace velmor::testing {

struct ChildCommands {
  ChildCommands(const fs::path& data, const fs::path& root) : app(data), state(data), table(build_command_table()) {
    *state.vault_root.lock() = root;
  }
  // What the user picked in a dialog, as the host records it.
  void choose(PathChoice choice, const fs::path& path) { state.chosen_paths.remember(choice, path.native()); }
  Json call(const std::string& name, Json args) {
    auto out = call_command(dispatcher, name, std::move(args));
    if (!out.resolved) {
      std::fprintf(stderr, "%s failed: %s\n", name.c_str(), out.text.c_str());
      _exit(2);
    }
    return out.value;
  }
  FakeAppHandle app;
  AppState state;
  CommandTable table;
  Dispatcher dispatcher{&table, &app, &state};
};

// Runs `body` in a child to its end; false when it failed.
template <class F>
bool in_child(F body) {
  pid_t child = ::fork();
  if (child == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace velmor::testing
