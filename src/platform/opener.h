#pragma once
// Web, mail and telephone addresses go to the desktop's default handler through GIO: no shell,
// no command line. Under --automation they are recorded instead, so tests see what would open
// without starting a browser.
#include <string>
#include <vector>

namespace velmor::platform {

// Main thread. The caller has checked the address against the opener's scope.
void open_address(const std::string& uri);

void record_opened_addresses_instead();
std::vector<std::string> take_opened_addresses();

}  // namespace velmor::platform
