#pragma once
// The program's JSON value. Objects keep their keys in byte order (std::map), which is the
// order free-form content is written in; records are written through their own writers.
#include <nlohmann/json.hpp>

namespace velmor {
using Json = nlohmann::json;
// A record as it goes out on the command channel: its keys in the order they were added, which
// is the record's declared order. A `Json` placed inside keeps its keys in byte order.
using OrderedJson = nlohmann::ordered_json;
}
