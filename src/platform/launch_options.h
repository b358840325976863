#pragma once
// What the command line asks of this launch, and the arguments kept for a later restart.
#include <string>
#include <vector>

namespace velmor::platform {

struct LaunchOptions {
  // The original argument vector, argv[0] included, for re-executing the program.
  std::vector<std::string> arguments;
  // --automation: allow WebDriver to control the views; several instances may run at once.
  bool automation = false;
  // --single-instance: keep the one-instance rule under automation too, so a second launch
  // reaches this instance as it would outside a test.
  bool single_instance = false;
  // --version: print the version and end, before anything of the desktop starts; an update
  // is started so before it replaces the program.
  bool version = false;
};

LaunchOptions parse_launch_options(int argc, char** argv);

// The options of this process, recorded once at start-up.
const LaunchOptions& launch_options();
void record_launch_options(LaunchOptions options);

}  // namespace velmor::platform
