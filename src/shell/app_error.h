#pragma once
// The one error record every command answers with on failure.
#include <string>
#include <string_view>
#include <system_error>

#include "json/json.h"

namespace velmor {

struct AppError {
  std::string code;
  std::string message;
  Json details;  // null when absent
};

AppError app_error(std::string_view code, std::string_view message, Json details = nullptr);
// "<context>: <error text>" with details {"error": <error text>}.
AppError io_error(std::string_view context, const std::error_code& error);
AppError io_error_text(std::string_view context, std::string_view error_text);
AppError serde_error(std::string_view context, std::string_view json_error_text);

// The system's description of an error number, then " (os error N)".
std::string os_error_text(const std::error_code& error);
std::string os_error_text(int errno_value);

// The wire form: an object with exactly "code", "message" and "details", in that order.
OrderedJson to_wire(const AppError& error);
// Diagnostic rendering for standard-error lines.
std::string describe(const AppError& error);

}  // namespace velmor
