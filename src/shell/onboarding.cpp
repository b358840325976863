/*
 * Records that onboarding is finished by writing a small JSON file, and answers whether it is from
 * that file's existence alone. Both operations first go through onboarding_data_dir, so even the
 * query may create the directory, and either passes on its error text unchanged.
 */
#include "shell/onboarding.h"

#include <cerrno>
#include <cstdio>
#include <fmt/format.h>
#include <sys/stat.h>

#include "shell/app_error.h"
#include "shell/fs_util.h"
#include "shell/time_util.h"

namespace velmor {

std::variant<fs::path, std::string> onboarding_data_dir(AppHandle& app) {
  DirResult resolved = app.app_data_dir();
  if (auto* error = std::get_if<std::string>(&resolved))
    return fmt::format("Failed to resolve app data directory: {}", *error);
  fs::path dir = std::get<fs::path>(resolved);
  struct stat st;
  // lstat does not follow links, so even a dangling link counts as present and no directory is
  // created in its place.
  if (::lstat(dir.c_str(), &st) != 0) {
    if (int err = create_dir_all(dir); err != 0)
      return fmt::format("Failed to create app data directory: {}", os_error_text(err));
  }
  return dir;
}

std::variant<bool, std::string> has_completed_onboarding(AppHandle& app) {
  auto dir = onboarding_data_dir(app);
  if (auto* error = std::get_if<std::string>(&dir)) return *error;
  struct stat st;
  // The content is never read, so an empty file counts as completed. Any stat failure, including
  // denied access, answers false and not an error.
  return ::stat((std::get<fs::path>(dir) / "onboarding.json").c_str(), &st) == 0;
}

std::variant<std::monostate, std::string> complete_onboarding(AppHandle& app) {
  auto dir = onboarding_data_dir(app);
  if (auto* error = std::get_if<std::string>(&dir)) return *error;
  Json state = {{"completedAt", now_rfc3339()}};
  std::string text;
  try {
    text = state.dump(2);
  } catch (const std::exception& e) {
    return fmt::format("Failed to serialize onboarding state: {}", e.what());
  }
  if (int err = replace_file_whole(std::get<fs::path>(dir) / "onboarding.json", text); err != 0)
    return fmt::format("Failed to write onboarding state: {}", os_error_text(err));
  return std::monostate{};
}

}  // namespace velmor
