/*
 * Checks what a page asks for before a window is made from it. The request builder tests the
 * label, then the address, then each option over a copy of the defaults, and gives either a
 * finished configuration or the text of the first error. The label, address and colour checks also
 * stand alone; nothing here keeps state between calls.
 */
#include "host_ops/window_request.h"

#include <cmath>
#include <fmt/format.h>

#include "json/ascii.h"

namespace velmor {

namespace {

using Outcome = std::variant<WindowConfig, std::string>;

// Logical pixels: a finite number from 1 to 100,000, rounded.
std::optional<int> pixels(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  double number = value.get<double>();
  // The range is tested before rounding, so 0.6 is refused although it would round to 1, and 1.5
  // becomes 2. It also keeps the cast to int from overflowing.
  if (!std::isfinite(number) || number < 1 || number > 100000) return std::nullopt;
  return static_cast<int>(std::lround(number));
}

}  // namespace

bool window_label_valid(std::string_view label) {
  if (label.empty() || label.size() > 100 || label == "main" || label == "primary") return false;
  for (char c : label) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string_view> editor_window_page_id(std::string_view label) {
  constexpr std::string_view prefix = "editor-";
  if (!label.starts_with(prefix)) return std::nullopt;
  // The result is a view into the caller's label, so it must not outlive that text.
  const std::string_view id = label.substr(prefix.size());
  if (id.size() != 36) return std::nullopt;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    // Hyphens stand at these four indexes, which splits the 36 characters into groups of 8, 4, 4,
    // 4 and 12.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return id;
}

bool interface_address_valid(std::string_view url) {
  if (url.empty() || url.size() > 4096) return false;
  if (url.starts_with('/') || url.find('\\') != std::string_view::npos) return false;
  // Only the part before a query or fragment is tested for colons and dot components, so
  // "page?at=1:2" passes while "x:page" does not.
  std::string_view path = url.substr(0, url.find_first_of("?#"));
  if (path.find(':') != std::string_view::npos) return false;
  // Whole components are compared, so "a..b" passes and "a/../b" does not. The last component sets
  // `start` to one past the size, which ends the loop even for an empty path.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part == ".." || part == ".") return false;
    start = end + 1;
  }
  // This covers the query and fragment as well. The cast keeps bytes from 0x80 up from counting as
  // negative, and so as control characters, where char is signed.
  for (char c : url)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

Outcome window_config_from_request(const Json& args, const WindowConfig& defaults) {
  auto label = args.find("label");
  // The order matters: the iterator is read only once it is known to be found, and the text only
  // once it is known to be a string. Arguments that are no object find nothing and end here too.
  if (label == args.end() || !label->is_string() || !window_label_valid(label->get<std::string>()))
    return std::string("webview.create_window: \"label\" must be 1 to 100 of A-Z, a-z, 0-9, \"_\", \".\", \"-\"");
  auto url = args.find("url");
  if (url == args.end() || !url->is_string() || !interface_address_valid(url->get<std::string>()))
    return std::string("webview.create_window: \"url\" must be a page of the interface, relative to its root");

  // The copy supplies each option the page leaves out. Title, minimum sizes and centring are then
  // cleared, so those are not inherited from the defaults.
  WindowConfig config = defaults;
  config.label = label->get<std::string>();
  config.url = url->get<std::string>();
  config.title.reset();
  config.min_width = 0;
  config.min_height = 0;
  config.centered = false;

  // A missing "options" counts as an empty object, but an explicit null is refused below.
  Json options = args.value("options", Json::object());
  if (!options.is_object()) return std::string("webview.create_window: \"options\" must be an object");
  for (const auto& item : options.items()) {
    // Named copies, not structured bindings: lambdas below capture them.
    const std::string& key = item.key();
    const Json& value = item.value();
    // Both helpers write the field only when the value fits, and return the error text otherwise
    // or nothing on success.
    auto size = [&](int& into) -> std::optional<std::string> {
      auto number = pixels(value);
      if (!number) return fmt::format("webview.create_window: option \"{}\" must be a size from 1 to 100000", key);
      into = *number;
      return std::nullopt;
    };
    auto flag = [&](bool& into) -> std::optional<std::string> {
      if (!value.is_boolean()) return fmt::format("webview.create_window: option \"{}\" must be true or false", key);
      into = value.get<bool>();
      return std::nullopt;
    };
    std::optional<std::string> error;
    if (key == "width") error = size(config.width);
    else if (key == "height") error = size(config.height);
    else if (key == "minWidth") error = size(config.min_width);
    else if (key == "minHeight") error = size(config.min_height);
    else if (key == "center") error = flag(config.centered);
    else if (key == "resizable") error = flag(config.resizable);
    else if (key == "visible") error = flag(config.visible);
    else if (key == "focus") error = flag(config.focused);
    else if (key == "hiddenTitle") error = flag(config.hidden_title);
    else if (key == "dragDropEnabled") error = flag(config.file_drop);
    else if (key == "title") {
      if (!value.is_string()) error = std::string("webview.create_window: option \"title\" must be a text");
      else config.title = value.get<std::string>();
    } else if (key == "titleBarStyle") {
      // Overlay and visible both keep the window's buttons; a Linux frame has no transparent bar.
      if (!value.is_string()) error = std::string("webview.create_window: option \"titleBarStyle\" must be a text");
    } else {
      // An unknown key fails the whole request instead of being ignored, so a new option needs its
      // own branch above.
      error = fmt::format("webview.create_window: unknown option \"{}\"", key);
    }
    if (error) return *error;
  }
  return config;
}

std::optional<Rgba> parse_hex_colour(std::string_view text) {
  if (!text.starts_with('#') || (text.size() != 7 && text.size() != 9)) return std::nullopt;
  double channels[4] = {0, 0, 0, 1};
  // Seven characters give three rounds and leave alpha at 1; nine give a fourth that sets it.
  // "#ff8000" reads as 255/255, 128/255 and 0, about 1, 0.502 and 0.
  for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
    int high = hex_digit(text[1 + i * 2]);
    int low = hex_digit(text[2 + i * 2]);
    if (high < 0 || low < 0) return std::nullopt;
    channels[i] = (high * 16 + low) / 255.0;
  }
  return Rgba{channels[0], channels[1], channels[2], channels[3]};
}

}  // namespace velmor
