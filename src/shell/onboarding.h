#pragma once
// The onboarding flag: the existence of onboarding.json in the application data directory.
#include <filesystem>
#include <string>
#include <variant>

#include "shell/app_handle.h"

namespace velmor {

// The application data directory, created with its parents when nothing stands at its path;
// or the rejection text.
std::variant<fs::path, std::string> onboarding_data_dir(AppHandle& app);

// Both reject with plain texts, the only commands that do.
std::variant<bool, std::string> has_completed_onboarding(AppHandle& app);
std::variant<std::monostate, std::string> complete_onboarding(AppHandle& app);

}  // namespace velmor
