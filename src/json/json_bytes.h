#pragma once
// Bytes to read as JSON, with how much of their buffer may be read past them.
#include <cstddef>
#include <string_view>
#include <type_traits>

namespace velmor {

// The parser reads bytes where they lie when at least this many readable bytes of the same
// buffer follow them, whatever those bytes hold; otherwise it first copies them.
inline constexpr std::size_t kJsonParsePadding = 64;

struct JsonBytes {
  template <class T>
    requires std::is_convertible_v<const T&, std::string_view>
  JsonBytes(const T& bytes) : bytes(bytes) {}
  JsonBytes(std::string_view bytes, std::size_t spare) : bytes(bytes), spare(spare) {}

  std::string_view bytes;
  std::size_t spare = 0;  // readable bytes of the buffer after `bytes`
};

}  // namespace velmor
