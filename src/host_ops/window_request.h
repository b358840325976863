#pragma once
// The arguments of the host's window operations, checked before anything touches a window:
// a new window's label, address and options, and background colours.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "config/app_config.h"
#include "json/json.h"

namespace velmor {

// A new window from `webview.create_window` {label, url, options}. Options not given take the
// main window's values. The address must be a page of the interface, given relative to its root.
std::variant<WindowConfig, std::string> window_config_from_request(const Json& args, const WindowConfig& defaults);

// Labels a page may give a new window: 1–100 of A–Z, a–z, 0–9, "_", ".", "-"; never the main
// window's "main" or "primary".
bool window_label_valid(std::string_view label);

// The page id an editor window's label names: "editor-" and a page id in the vault's own form
// (a lower-case hyphenated UUID); none for any other label.
std::optional<std::string_view> editor_window_page_id(std::string_view label);

// An interface address relative to its root: no scheme, no authority, no "..", no backslash.
bool interface_address_valid(std::string_view url);

struct Rgba {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
};

// "#rrggbb" or "#rrggbbaa", case-insensitive.
std::optional<Rgba> parse_hex_colour(std::string_view text);

}  // namespace velmor
