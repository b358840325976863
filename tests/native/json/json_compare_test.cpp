/*
 * Parses pairs of JSON texts and checks whether they compare equal. An integer and a float of one
 * value differ, also deep inside containers; array order counts but object key order does not, and
 * a key holding null differs from an absent key.
 */
#include <gtest/gtest.h>

#include "json/json_compare.h"
#include "json/json_reader.h"

namespace velmor {
namespace {

TEST(JsonValuesEqual, NumbersCompareWithinTheirKind) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"1", "1.0", false},
      {"1.0", "1.0", true},
      {"2", "2", true},
      {"[2]", "[2.0]", false},
      {"{\"n\": 0}", "{\"n\": -0}", true},
      {"0.0", "-0.0", true},
      {"-1", "-1", true},
      {"18446744073709551615", "18446744073709551615", true},
      {"1e2", "100", false},
      {"null", "false", false},
      {"\"1\"", "1", false},
      {"[1, 2]", "[2, 1]", false},
      {"{\"a\": 1, \"b\": 2}", "{\"b\": 2, \"a\": 1}", true},
      {"{\"a\": 1}", "{\"a\": 1, \"b\": null}", false},
      {"{\"a\": {\"b\": [1, {\"c\": 1.5}]}}", "{\"a\": {\"b\": [1, {\"c\": 1.5}]}}", true},
      {"{\"a\": {\"b\": [1, {\"c\": 1}]}}", "{\"a\": {\"b\": [1, {\"c\": 1.0}]}}", false},
  };
  for (const Case& c : cases) {
    Json a = parse_json_value_strict(c.a), b = parse_json_value_strict(c.b);
    EXPECT_EQ(json_values_equal(a, b), c.equal) << c.a << " vs " << c.b;
    // Both directions run because a comparison that walks just the left side's keys would call
    // {"a": 1} equal to {"a": 1, "b": null}.
    EXPECT_EQ(json_values_equal(b, a), c.equal) << c.b << " vs " << c.a;
  }
}

TEST(JsonValuesEqual, SignedAndUnsignedIntegersOfOneValueAreEqual) {
  // Values built in code are signed; values read from text are unsigned when positive.
  EXPECT_TRUE(json_values_equal(Json(5), parse_json_value_strict("5")));
  // Cast to 64 unsigned bits, -1 becomes 18446744073709551615, so comparing by cast would wrongly
  // match.
  EXPECT_FALSE(json_values_equal(Json(-1), Json(std::uint64_t{18446744073709551615ULL})));
}

}  // namespace
}  // namespace velmor
