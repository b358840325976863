#pragma once
// The interface scheme velmor://localhost/…: the embedded interface files, decompressed, with
// the security policy on every HTML answer.
#include <webkit2/webkit2.h>

namespace velmor::platform {

class Host;

inline constexpr const char* kInterfaceScheme = "velmor";

void register_interface_scheme(WebKitWebContext* context, Host& host);

}  // namespace velmor::platform
