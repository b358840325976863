#pragma once
// Equality of JSON values as stored pages need it: objects by their keys and values in any
// order, arrays element by element, and numbers only within their kind, so 1 and 1.0 differ.
// (The library's own == treats 1 and 1.0 as equal.)
#include "json/json.h"

namespace velmor {

bool json_values_equal(const Json& a, const Json& b);

}  // namespace velmor
