#pragma once
// Long string values lifted out of an argument text before the JSON library reads it. Its
// reader grows two copies of every string it reads (the value, and the raw token it keeps for
// its messages), so a 50 MB page text sent to an export would be held three times over. Each
// long string value is decoded here straight into a string of its own and left as "" in a
// skeleton of the text; the reader puts it back by its place among the string values.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor {

struct LiftedStrings {
  std::string skeleton;
  // (place among the text's string values, keys not counted; the decoded value), in order.
  std::vector<std::pair<std::size_t, std::string>> values;
};

// Nothing when no string value is at least `min_length` bytes long in the text, or when the
// text is irregular in any way the library's reader would judge (the caller reads the text as
// it is, and gets the reader's own verdict).
std::optional<LiftedStrings> lift_long_string_values(std::string_view text, std::size_t min_length);

}  // namespace velmor
