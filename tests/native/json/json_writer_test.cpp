/*
 * Checks the text the JSON writer produces: number forms, pretty and compact layout, string
 * escapes, key order and the refusal of invalid UTF-8. Several tests compare against a second
 * source, either the strict reader, which must give back the same value, or a plain byte-by-byte
 * quoter that the writer must match. Strings of many lengths and offsets are used because the
 * writer handles text in eight-byte steps, where a mistake could depend on position.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "json/json_reader.h"
#include "json/json_writer.h"

namespace velmor {
namespace {

TEST(JsonFloatText, ShortestFormWithFractionOrExponent) {
  struct Case {
    double value;
    const char* text;
  };
  // The table fixes where plain digits give way to an exponent: 1e15 is written out but 1e16 is
  // not, and 0.00001 is but 0.000001 is not. Whole values in plain digits keep ".0", since "100"
  // would be read back as an integer.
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
  // The fixed seed makes a failure repeatable. Using random bits as the double reaches tiny and
  // huge exponents alike, which a uniform range of values would hardly do.
  std::mt19937_64 rng(42);
  for (int i = 0; i < 5000; ++i) {
    std::uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    // NaN and the infinities have no JSON form.
    if (!std::isfinite(d)) continue;
    std::string text = format_json_float(d);
    Json back = parse_json_value_strict(text);
    ASSERT_TRUE(back.is_number_float()) << text;
    // This comparison cannot tell -0.0 from 0.0; the table in the test before covers the sign.
    ASSERT_EQ(back.get<double>(), d) << text;
  }
}

TEST(JsonWriterPretty, LaysOutContainersLikeTheStoredFiles) {
  // The keys are given out of order to show that output is sorted at each level. Empty containers
  // stay on one line even in the pretty form.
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
  // 0x7f is a control character too, but it lies outside the range below 0x20 that JSON requires
  // to be escaped, so it is written as it is.
  s += "\x7f caf\xC3\xA9 \xF0\x9F\x98\x80";
  EXPECT_EQ(compact_json_text(Json(s)),
            "\"q\\\" b\\\\ / \\b\\f\\n\\r\\t\\u0001\\u001f\x7f caf\xC3\xA9 \xF0\x9F\x98\x80\"");
}

TEST(JsonWriterStrings, RefusesTextThatIsNotUtf8) {
  EXPECT_THROW(compact_json_text(Json(std::string("\xFF"))), JsonWriteError);
}

// The escapes one byte at a time, as the stored files have always had them.
std::string quoted_byte_by_byte(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\b') out += "\\b";
    else if (c == '\f') out += "\\f";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20) out += std::string("\\u00") + kHex[c >> 4] + kHex[c & 0xF];
    else out += static_cast<char>(c);
  }
  return out + "\"";
}

TEST(JsonWriterStrings, EveryByteEscapedAlikeWhereverItStands) {
  // Each byte that needs an escape, and its neighbours that do not, at every place in texts
  // shorter and longer than the writer's eight-byte steps.
  const std::vector<std::string> pieces{"\"", "\\", std::string(1, '\0'), "\x1f", "\n", "\x20", "\x7f", "!", "#",
                                        "[", "]", "\xC3\xA9", "\xF0\x9F\x98\x80"};
  // The harmless pieces sit right beside the escaped ones: 0x20 after 0x1f, ! and # around the
  // quote, [ and ] around the backslash. A range test that is off by one would show up here.
  for (const std::string& piece : pieces) {
    for (std::size_t length = 0; length <= 40; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        std::string text(length, 'a');
        text.insert(at, piece);
        EXPECT_EQ(compact_json_text(Json(text)), quoted_byte_by_byte(text)) << "length " << length << " at " << at;
      }
    }
  }
  std::string every;
  for (int c = 1; c < 0x80; ++c) every += static_cast<char>(c);
  // Doubling the 127-byte text puts the second copy at offset 127, so each byte is also tried at
  // another position within an eight-byte step.
  EXPECT_EQ(compact_json_text(Json(every + every)), quoted_byte_by_byte(every + every));
}

TEST(JsonWriterStrings, RefusesIllFormedUtf8InLongTextsAsInShortOnes) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  };
  for (const Case& c : {Case{"two-byte", "\xC3\xA9", true}, Case{"four-byte", "\xF0\x9F\x98\x80", true},
                        Case{"last code point", "\xF4\x8F\xBF\xBF", true}, Case{"lone continuation", "\x80", false},
                        Case{"overlong slash", "\xC0\xAF", false}, Case{"overlong three-byte", "\xE0\x80\xAF", false},
                        Case{"surrogate", "\xED\xA0\x80", false}, Case{"past U+10FFFF", "\xF4\x90\x80\x80", false},
                        Case{"cut short", "\xE2\x82", false}, Case{"0xFF", "\xFF", false}}) {
    // "cut short" fails in two ways: at the end the text runs out, while at the start an x follows
    // where a continuation byte is due.
    for (std::size_t padding : {0, 5, 31, 40, 100}) {
      for (bool at_end : {false, true}) {
        std::string text = at_end ? std::string(padding, 'x') + c.bytes : c.bytes + std::string(padding, 'x');
        if (c.valid) EXPECT_EQ(compact_json_text(Json(text)), quoted_byte_by_byte(text)) << c.name << " " << padding;
        else EXPECT_THROW(compact_json_text(Json(text)), JsonWriteError) << c.name << " " << padding;
      }
    }
  }
}

TEST(JsonWriterPretty, IndentsEveryLevelOfADeepDocument) {
  // Deeper than the writer's ready-made indentation, as deep as a page may be.
  Json deep = Json::object({{"k", 1.5}});
  // One object plus 127 wraps makes 128 levels, the deepest the strict reader accepts when the
  // text is parsed back below.
  for (int i = 1; i < 128; ++i) deep = (i % 2) ? Json::array({deep, i}) : Json::object({{"n", deep}});
  const std::string text = pretty_json_text(deep);
  EXPECT_EQ(parse_json_value_strict(text), deep);
  // Every line starts with two spaces per open container before it.
  std::size_t open = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    const bool closes = line.find_first_not_of(' ') != std::string_view::npos &&
                        (line[line.find_first_not_of(' ')] == '}' || line[line.find_first_not_of(' ')] == ']');
    // A closing bracket is indented like the line that opened it, so the count drops before the
    // check; an opening bracket affects the next line, so it rises after.
    if (closes) --open;
    ASSERT_EQ(line.find_first_not_of(' '), 2 * open) << line;
    const char last = line.back();
    if (last == '{' || last == '[') ++open;
    start = end + 1;
  }
  EXPECT_EQ(open, 0u);
}

TEST(JsonWriterKeys, ObjectKeysComeInByteOrder) {
  Json value = Json::object();
  // B is 0x42 and a is 0x61, so capitals come first and the order in which keys were added plays
  // no part.
  value["b"] = 1;
  value["B"] = 2;
  value["\xC3\xA9"] = 3;  // é sorts after every ASCII key
  value["a"] = 4;
  EXPECT_EQ(compact_json_text(value), "{\"B\":2,\"a\":4,\"b\":1,\"\xC3\xA9\":3}");
}

}  // namespace
}  // namespace velmor
