#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

#include "json/json_reader.h"
#include "json/json_writer.h"

namespace velmor {
namespace {

TEST(JsonFloatText, ShortestFormWithFractionOrExponent) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {100.0, "100.0"},
      {1e20, "1e20"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {-2.0, "-2.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.25e16, "1.25e16"},
      {123456.789, "123456.789"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {0.30000000000000004, "0.30000000000000004"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_json_float(c.value), c.text) << c.text;
}

TEST(JsonFloatText, ReadsBackToTheSameDouble) {
  std::mt19937_64 rng(42);
  for (int i = 0; i < 5000; ++i) {
    std::uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isfinite(d)) continue;
    std::string text = format_json_float(d);
    Json back = parse_json_value_strict(text);
    ASSERT_TRUE(back.is_number_float()) << text;
    ASSERT_EQ(back.get<double>(), d) << text;
  }
}

TEST(JsonWriterPretty, LaysOutContainersLikeTheStoredFiles) {
  Json value = parse_json_value_strict(R"({"b": [], "a": {}, "c": [1, {"y": null, "x": true}], "d": {"k": "v"}})");
  EXPECT_EQ(pretty_json_text(value),
            "{\n"
            "  \"a\": {},\n"
            "  \"b\": [],\n"
            "  \"c\": [\n"
            "    1,\n"
            "    {\n"
            "      \"x\": true,\n"
            "      \"y\": null\n"
            "    }\n"
            "  ],\n"
            "  \"d\": {\n"
            "    \"k\": \"v\"\n"
            "  }\n"
            "}");
  EXPECT_EQ(compact_json_text(value), R"({"a":{},"b":[],"c":[1,{"x":true,"y":null}],"d":{"k":"v"}})");
  EXPECT_EQ(pretty_json_text(Json::array()), "[]");
}

TEST(JsonWriterStrings, EscapesOnlyQuotesBackslashesAndControls) {
  std::string s = "q\" b\\ / \b\f\n\r\t";
  s += '\x01';
  s += '\x1f';
  s += "\x7f caf\xC3\xA9 \xF0\x9F\x98\x80";
  EXPECT_EQ(compact_json_text(Json(s)),
            "\"q\\\" b\\\\ / \\b\\f\\n\\r\\t\\u0001\\u001f\x7f caf\xC3\xA9 \xF0\x9F\x98\x80\"");
}

TEST(JsonWriterStrings, RefusesTextThatIsNotUtf8) {
  EXPECT_THROW(compact_json_text(Json(std::string("\xFF"))), JsonWriteError);
}

TEST(JsonWriterKeys, ObjectKeysComeInByteOrder) {
  Json value = Json::object();
  value["b"] = 1;
  value["B"] = 2;
  value["\xC3\xA9"] = 3;  // é sorts after every ASCII key
  value["a"] = 4;
  EXPECT_EQ(compact_json_text(value), "{\"B\":2,\"a\":4,\"b\":1,\"\xC3\xA9\":3}");
}

}  // namespace
}  // namespace velmor
