#pragma once
// What may load in a window: only the interface's own pages. Links to web pages, e-mail and
// telephone go to the system's handler; everything else is refused.
#include <string_view>

#include <webkit2/webkit2.h>

namespace velmor::platform {

enum class NavigationTarget {
  Interface,  // velmor://localhost/…
  System,     // http, https, mailto, tel: handed to the desktop
  Refused,
};

NavigationTarget classify_navigation(std::string_view uri);

void attach_navigation_policy(WebKitWebView* view);

}  // namespace velmor::platform
