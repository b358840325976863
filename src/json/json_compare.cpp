/*
 * Decides equality by walking two JSON trees together, and stops at the first difference. Integers
 * are settled before the types are compared, since signed and unsigned are separate types in the
 * library. Other values must share a type, and containers also a size, before their contents are
 * looked at.
 */
#include "json/json_compare.h"

#include <cstdint>

namespace velmor {

namespace {

bool is_integer(const Json& v) { return v.is_number_integer() || v.is_number_unsigned(); }

// Signed and unsigned integers of the same value are the same integer.
bool integers_equal(const Json& a, const Json& b) {
  if (a.is_number_unsigned() && b.is_number_unsigned()) return a.get<std::uint64_t>() == b.get<std::uint64_t>();
  if (a.is_number_unsigned() != b.is_number_unsigned()) {
    const Json& u = a.is_number_unsigned() ? a : b;
    const Json& s = a.is_number_unsigned() ? b : a;
    auto sv = s.get<std::int64_t>();
    // A negative value must be refused before the cast, because -1 would become
    // 18446744073709551615 and match that unsigned number.
    return sv >= 0 && static_cast<std::uint64_t>(sv) == u.get<std::uint64_t>();
  }
  return a.get<std::int64_t>() == b.get<std::int64_t>();
}

}  // namespace

bool json_values_equal(const Json& a, const Json& b) {
  // With 1 against 1.0 only one side is an integer, so the answer is already false here.
  if (is_integer(a) || is_integer(b)) return is_integer(a) && is_integer(b) && integers_equal(a, b);
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::null: return true;
    case Json::value_t::boolean: return a.get<bool>() == b.get<bool>();
    case Json::value_t::number_float: return a.get<double>() == b.get<double>();
    case Json::value_t::string: return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
    case Json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!json_values_equal(a[i], b[i])) return false;
      return true;
    }
    case Json::value_t::object: {
      if (a.size() != b.size()) return false;
      // Both maps are ordered by key, so one walk in step compares them.
      auto ia = a.begin();
      auto ib = b.begin();
      // The sizes are equal, so checking `ia` alone keeps `ib` in range.
      for (; ia != a.end(); ++ia, ++ib) {
        if (ia.key() != ib.key() || !json_values_equal(ia.value(), ib.value())) return false;
      }
      return true;
    }
    default: return a == b;
  }
}

}  // namespace velmor
