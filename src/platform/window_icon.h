#pragma once
// The default icon of every window: icons/32x32.png, compiled in as 32×32 8-bit RGBA pixels.
#include <cstddef>

namespace velmor::platform {

inline constexpr std::size_t kWindowIconBytes = 32 * 32 * 4;
extern const unsigned char kWindowIconRgba[kWindowIconBytes];

// Before the first window opens.
void set_default_window_icon();

}  // namespace velmor::platform
