#pragma once
// The asset scheme asset://localhost/<percent-encoded absolute path>: local images within the
// asset scope. Files are checked and opened on a worker thread, answered on the main thread and
// streamed from there.
#include <webkit2/webkit2.h>

namespace velmor::platform {

void register_asset_scheme(WebKitWebContext* context);

}  // namespace velmor::platform
