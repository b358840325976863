#include "shell/app_error.h"

#include <cstring>
#include <fmt/format.h>

#include "json/utf8.h"
#include "shell/file_system.h"

namespace velmor {

AppError app_error(std::string_view code, std::string_view message, Json details) {
  return AppError{std::string(code), std::string(message), std::move(details)};
}

std::string os_error_text(int errno_value) {
  if (errno_value == kNotRegularFile) return "Not a regular file";
  char buffer[256];
  // GNU strerror_r may return a static string rather than fill the buffer.
  const char* text = strerror_r(errno_value, buffer, sizeof buffer);
  return fmt::format("{} (os error {})", text, errno_value);
}

std::string os_error_text(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category())
    return os_error_text(error.value());
  return error.message();
}

AppError io_error_text(std::string_view context, std::string_view error_text) {
  return AppError{"IoError", fmt::format("{}: {}", context, error_text), Json{{"error", std::string(error_text)}}};
}

AppError io_error(std::string_view context, const std::error_code& error) {
  return io_error_text(context, os_error_text(error));
}

AppError serde_error(std::string_view context, std::string_view json_error_text) {
  // The reader quotes the bytes it stopped at, which need not be UTF-8; the record must stay
  // writable with its details.
  std::string text = utf8_with_replacement(json_error_text);
  return AppError{"SerdeError", fmt::format("{}: {}", context, text), Json{{"error", text}}};
}

OrderedJson to_wire(const AppError& error) {
  return OrderedJson{{"code", error.code}, {"message", error.message}, {"details", error.details}};
}

std::string describe(const AppError& error) {
  return fmt::format("AppError {{ code: {:?}, message: {:?}, details: {} }}", error.code, error.message,
                     error.details.dump());
}

}  // namespace velmor
