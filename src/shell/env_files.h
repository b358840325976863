#pragma once
// Loading ".env" files into the process environment at start-up.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

namespace fs = std::filesystem;

// The candidate files in the order they are tried: the project directory fixed at build time,
// its parent, the current directory; a path already seen is left out.
std::vector<fs::path> env_file_candidates(const fs::path& project_dir, const std::optional<fs::path>& cwd);

// Loads each existing regular file without replacing variables already set. Only names that
// begin with "VELMOR_" are taken, and never VELMOR_UPDATER_PUBLIC_KEY: a stray file must not
// change the key that authorises downloaded code. Failures are ignored.
void load_env_files(const std::vector<fs::path>& candidates);

// KEY=VALUE lines; "#" comments, an optional "export ", single or double quotes.
std::vector<std::pair<std::string, std::string>> parse_env_text(const std::string& text);

bool env_name_allowed_from_file(const std::string& name);

// The update key from the environment: set, valid text and not empty after trimming.
std::optional<std::string> updater_key_override();

}  // namespace velmor
