#include "platform/shell_ops.h"

#include <cmath>
#include <fmt/format.h>
#include <optional>

#include "platform/host_window.h"

namespace velmor::platform {

namespace {

// Logical pixels as the interface sends them: a positive finite number, rounded.
std::optional<int> dimension(const Json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_number()) return std::nullopt;
  double value = it->get<double>();
  if (!std::isfinite(value) || value < 1 || value > 1e6) return std::nullopt;
  return static_cast<int>(std::lround(value));
}

std::string bad_argument(std::string_view op, const char* key, const char* expected) {
  return fmt::format("{}: argument \"{}\" must be {}", op, key, expected);
}

ShellOutcome with_size(HostWindow& window, std::string_view op, const Json& args,
                       bool (HostWindow::*apply)(int, int)) {
  auto width = dimension(args, "width");
  if (!width) return bad_argument(op, "width", "a positive number");
  auto height = dimension(args, "height");
  if (!height) return bad_argument(op, "height", "a positive number");
  if (!(window.*apply)(*width, *height)) return fmt::format("{} failed", op);
  return Json(nullptr);
}

}  // namespace

std::string shell_operation_address(std::string_view op, const Json& args) {
  if (op != "opener.open_url" || !args.is_object()) return {};
  auto it = args.find("url");
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

ShellOutcome run_shell_operation(HostWindow& caller, std::string_view op, const Json& args) {
  if (!args.is_object()) return fmt::format("{}: the arguments must be an object", op);
  if (op == "window.set_min_size") return with_size(caller, op, args, &HostWindow::set_min_size);
  if (op == "window.set_size") return with_size(caller, op, args, &HostWindow::set_size);
  if (op == "window.set_title") {
    auto it = args.find("title");
    if (it == args.end() || !it->is_string()) return bad_argument(op, "title", "a text");
    caller.set_title(it->get<std::string>());
    return Json(nullptr);
  }
  if (op == "window.inner_size") {
    int scale = caller.scale_factor();
    return Json{{"width", caller.inner_width() * scale},
                {"height", caller.inner_height() * scale},
                {"scaleFactor", scale}};
  }
  if (op == "window.set_focus") {
    caller.set_focus();
    return Json(nullptr);
  }
  return fmt::format("{} is not available in this version of the program", op);
}

}  // namespace velmor::platform
