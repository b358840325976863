#include "platform/bounded_json.h"

#include <fmt/format.h>

namespace velmor::platform {

namespace {

struct TooDeep {};

}  // namespace

std::variant<Json, std::string> parse_json_bounded(std::string_view text, int max_depth) {
  // The callback sees each container as it opens, at the number of containers around it.
  auto limit = [max_depth](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= max_depth)
      throw TooDeep{};
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), limit);
  } catch (const TooDeep&) {
    return fmt::format("JSON nesting is deeper than {} levels", max_depth);
  } catch (const Json::exception& e) {
    return std::string(e.what());
  }
}

}  // namespace velmor::platform
