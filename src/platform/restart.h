#pragma once
// Restarting the program: re-executing the executable recorded at start-up with the original
// arguments, the same process id and no shell in between.
#include <optional>
#include <string>

namespace velmor::platform {

// Records /proc/self/exe; call once at start-up, before anything could replace the file.
void record_executable_path();

// The path recorded at start-up; empty when it could not be read.
std::string recorded_executable_path();

// Why the program could not be started again (its executable unknown or not executable), or
// nothing: checked before a restart ends the program.
std::optional<std::string> restart_refused();

// Does not return when the re-execution succeeds; answers the system's error otherwise.
std::string restart_program();

}  // namespace velmor::platform
