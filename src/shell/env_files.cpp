/*
 * Fills the process environment from .env files. Candidate paths come in priority order, each
 * readable regular file is parsed into pairs, and permitted names are set only where the
 * environment has no value yet, so existing variables win, then the earliest file. The updater key
 * is refused from files and read from the environment alone.
 */
#include "shell/env_files.h"

#include <cstdlib>
#include <set>
#include <sstream>
#include <sys/stat.h>

#include "shell/file_system.h"

namespace velmor {

std::vector<fs::path> env_file_candidates(const fs::path& project_dir, const std::optional<fs::path>& cwd) {
  std::vector<fs::path> dirs{project_dir};
  if (project_dir.has_parent_path() && project_dir.parent_path() != project_dir)
    dirs.push_back(project_dir.parent_path());
  if (cwd) dirs.push_back(*cwd);
  std::vector<fs::path> out;
  // Paths are compared as written; a repeated directory keeps its first, higher-priority position.
  std::set<fs::path> seen;
  for (const auto& dir : dirs) {
    fs::path file = dir / ".env";
    if (seen.insert(file).second) out.push_back(file);
  }
  return out;
}

namespace {

std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_env_text(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    if (t.rfind("export ", 0) == 0) t = trim(t.substr(7));
    auto eq = t.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    std::string key = trim(t.substr(0, eq));
    std::string value = trim(t.substr(eq + 1));
    // Matching outer quotes are stripped and a # between them survives: "a #b" gives a #b, while
    // unquoted a #b gives a, and a#b stays whole.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    } else if (auto hash = value.find(" #"); hash != std::string::npos) {
      value = trim(value.substr(0, hash));
    }
    out.emplace_back(std::move(key), std::move(value));
  }
  return out;
}

bool env_name_allowed_from_file(const std::string& name) {
  return name.rfind("VELMOR_", 0) == 0 && name != "VELMOR_UPDATER_PUBLIC_KEY";
}

void load_env_files(const std::vector<fs::path>& candidates) {
  for (const auto& file : candidates) {
    struct stat st;
    // stat follows links, so a link to a regular file counts; missing paths and directories are
    // skipped.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::string text;
    if (file_system().read_file(file, text) != 0) continue;
    for (const auto& [key, value] : parse_env_text(text)) {
      if (!env_name_allowed_from_file(key)) continue;
      ::setenv(key.c_str(), value.c_str(), /*overwrite=*/0);
    }
  }
}

// An unset variable and one holding only whitespace both give nullopt.
std::optional<std::string> updater_key_override() {
  const char* raw = std::getenv("VELMOR_UPDATER_PUBLIC_KEY");
  if (!raw) return std::nullopt;
  std::string value = trim(raw);
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace velmor
