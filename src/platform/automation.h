#pragma once
// --automation: WebDriver (WebKitWebDriver) may drive the program. A session's request for a
// web view is answered with the main window's view, which was created controlled by automation.
#include <webkit2/webkit2.h>

namespace velmor::platform {

class Host;
class HostWindow;

void enable_automation(WebKitWebContext* context, Host& host);

// A driver ends its session by closing the session's views; the window goes with its view.
void close_window_with_view(HostWindow& window);

}  // namespace velmor::platform
