#pragma once
// Writing window-state.json: a fixed partial file beside it, flushed and renamed into place. Every
// failure removes the partial file again. No GTK here.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmor::platform {

namespace fs = std::filesystem;

// Nothing on success, else the error text.
std::optional<std::string> write_window_state_file(const fs::path& path, std::string_view text);

}  // namespace velmor::platform
