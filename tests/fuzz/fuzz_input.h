#pragma once
// Splits one fuzzer input into the parts a target needs.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmor::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The text before the first NUL byte and the text after it (empty when there is none).
inline std::pair<std::string_view, std::string_view> split_at_nul(std::string_view text) {
  std::size_t at = text.find('\0');
  if (at == std::string_view::npos) return {text, {}};
  return {text.substr(0, at), text.substr(at + 1)};
}

}  // namespace velmor::fuzz
