#pragma once
// The one web context every window shares: a persistent data store under the data directory
// (local storage survives restarts and is seen by every window) and the host's URL schemes. Its
// cache model is the document viewer's: every file comes from memory or the vault.
#include <webkit2/webkit2.h>

namespace velmor::platform {

class Host;

WebKitWebContext* create_web_context(Host& host);

}  // namespace velmor::platform
