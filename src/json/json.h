#pragma once
// The program's JSON value. Objects keep their keys in byte order (std::map), which is the
// order free-form content is written in; records are written through their own writers.
#include <nlohmann/json.hpp>

namespace velmor {
using Json = nlohmann::json;
}
