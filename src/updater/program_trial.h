#pragma once
// A downloaded update is started once before it may replace the program: a file the signature
// vouches for can still be no whole program (a header without a body, a build for a newer
// system), and once renamed over the old one nothing would be left that starts. The file is run
// with `--version` directly, never through a shell, with the few environment variables a
// program needs to load, and it must answer the release's version within a time limit; after
// the limit it is killed, with whatever it started.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

// Runs `program --version` and answers the first line it printed once it ended with status 0;
// otherwise why it failed ("it ended with status 1", "it did not answer within 10 s", the
// system's text when it could not be started at all).
Result<std::string> ask_program_version(const fs::path& program, std::chrono::milliseconds limit);

// Whether a `--version` answer ("Velmor 0.4.0") names `version`: its last word, compared as a
// release version (a leading "v" and build metadata do not count).
bool version_answer_names(std::string_view answer, std::string_view version);

}  // namespace velmor
