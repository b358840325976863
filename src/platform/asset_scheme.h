#pragma once
// The asset scheme asset://localhost/<percent-encoded absolute path>: local images within the
// asset scope. Files are read on a worker thread; the answer is given on the main thread.
#include <webkit2/webkit2.h>

namespace velmor::platform {

void register_asset_scheme(WebKitWebContext* context);

}  // namespace velmor::platform
