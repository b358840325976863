/*
 * Turns the argument vector into options and keeps one copy for the whole process. Parsing stores
 * nothing itself, so readers see the defaults until a result has been recorded.
 */
#include "platform/launch_options.h"

#include <string_view>

namespace velmor::platform {

namespace {

LaunchOptions& recorded() {
  static LaunchOptions options;
  return options;
}

}  // namespace

LaunchOptions parse_launch_options(int argc, char** argv) {
  LaunchOptions options;
  for (int i = 0; i < argc; ++i) {
    options.arguments.emplace_back(argv[i]);
    // argv[0] is kept but never compared with the switches.
    if (i == 0) continue;
    std::string_view argument(argv[i]);
    if (argument == "--automation") options.automation = true;
    if (argument == "--single-instance") options.single_instance = true;
    if (argument == "--version") options.version = true;
  }
  return options;
}

const LaunchOptions& launch_options() { return recorded(); }

void record_launch_options(LaunchOptions options) { recorded() = std::move(options); }

}  // namespace velmor::platform
