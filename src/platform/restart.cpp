/*
 * Keeps the executable's path in one function-local string, filled from /proc/self/exe at
 * start-up, and later replaces the process image with that program through execv. The check
 * beforehand and the restart itself take the path from the same helper, so both concern the same
 * file.
 */
#include "platform/restart.h"

#include <cerrno>
#include <climits>
#include <unistd.h>
#include <vector>

#include "platform/launch_options.h"
#include "shell/app_error.h"

namespace velmor::platform {

namespace {

std::string& executable_path() {
  static std::string path;
  return path;
}

}  // namespace

void record_executable_path() {
  char buffer[PATH_MAX];
  // readlink writes no terminating NUL, so the text is taken by its returned length. On failure
  // the path stays empty and path_to_restart falls back to the first argument.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) executable_path().assign(buffer, static_cast<std::size_t>(n));
}

std::string recorded_executable_path() { return executable_path(); }

namespace {

std::string path_to_restart() {
  const auto& arguments = launch_options().arguments;
  std::string path = executable_path();
  if (path.empty() && !arguments.empty()) path = arguments.front();
  return path;
}

}  // namespace

std::optional<std::string> restart_refused() {
  std::string path = path_to_restart();
  if (path.empty()) return "the executable's path is unknown";
  if (::access(path.c_str(), X_OK) != 0) return path + ": " + os_error_text(errno);
  return std::nullopt;
}

std::string restart_program() {
  const auto& arguments = launch_options().arguments;
  std::string path = path_to_restart();
  if (path.empty()) return "the executable's path is unknown";
  std::vector<char*> argv;
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  if (argv.empty()) argv.push_back(const_cast<char*>(path.c_str()));
  argv.push_back(nullptr);
  ::execv(path.c_str(), argv.data());
  // Reached only when execv failed: on success nothing after it runs.
  return os_error_text(errno);
}

}  // namespace velmor::platform
