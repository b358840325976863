/*
 * Feeds JSON text to the strict reader and checks what it accepts, which number kinds it builds,
 * and the wording and place of its refusals. Free-form parsing lets a repeated key win with its
 * last value, while parsing against a shape refuses repeats of listed keys, drops unlisted ones
 * and records marks. RecordReader then uses those marks to place its errors. The nesting limit of
 * 128 is checked both for text and for values built in memory.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/json_reader.h"

namespace velmor {
namespace {

// One parser input with its expected result. For accepted inputs error_part is left empty and is
// not looked at.
struct DocumentCase {
  const char* name;
  std::string text;
  bool accepted;
  const char* error_part;  // part of the refusal text
};

class JsonStrictDocuments : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(JsonStrictDocuments, AcceptsOrRefuses) {
  const DocumentCase& c = GetParam();
  if (c.accepted) {
    EXPECT_NO_THROW(parse_json_value_strict(c.text)) << c.name;
    return;
  }
  // Just JsonReadError is caught here, so an exception of another type escapes and GoogleTest
  // reports the case as failed.
  try {
    parse_json_value_strict(c.text);
    ADD_FAILURE() << c.name << " was accepted";
  } catch (const JsonReadError& e) {
    EXPECT_NE(std::string(e.what()).find(c.error_part), std::string::npos) << c.name << ": " << e.what();
  }
}

// The depth counts the innermost pair too: nested_arrays(3) gives "[[[]]]".
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The last three cases pin the nesting limit from both sides. 128 arrays pass and 129 fail; 128
// arrays around one empty object also make 129, so objects and arrays must share one count.
INSTANTIATE_TEST_SUITE_P(
    Json, JsonStrictDocuments,
    ::testing::Values(
        DocumentCase{"trailing white space", "{\"a\": 1} \n\t\r ", true, ""},
        DocumentCase{"second value", "{\"a\": 1} {}", false, "line 1"},
        DocumentCase{"trailing text", "[1] x", false, "column"},
        DocumentCase{"byte order mark", "\xEF\xBB\xBF{}", false, "line 1 column 1"},
        DocumentCase{"invalid UTF-8 in a string", "[\"\xC3\x28\"]", false, "UTF-8"},
        DocumentCase{"overlong UTF-8", "[\"\xC0\xAF\"]", false, "UTF-8"},
        DocumentCase{"lone surrogate escape", "[\"\\ud800\"]", false, "surrogate"},
        DocumentCase{"paired surrogates", "[\"\\ud83d\\ude00\"]", true, ""},
        DocumentCase{"empty input", "", false, "unexpected end of input"},
        DocumentCase{"white space only", "\n", false, "unexpected end of input"},
        DocumentCase{"comment", "[1] // note", false, "line 1"},
        DocumentCase{"128 levels", nested_arrays(128), true, ""},
        DocumentCase{"129 levels", nested_arrays(129), false, "recursion limit exceeded"},
        DocumentCase{"129 levels of objects", std::string(128, '[') + "{}" + std::string(128, ']'), false,
                     "recursion limit exceeded"}),
    [](const auto& info) {
      // GoogleTest allows letters, digits and underscores in these names and needs them unique, so
      // "129 levels" becomes "129_levels". Two case names that differ in punctuation alone would
      // collide.
      std::string n = info.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(JsonStrictReader, NumbersKeepTheirKind) {
  // 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit value, so the next element is
  // the first whole number that no longer fits. 1e2 is a float because of its exponent, although
  // its value is whole.
  Json v = parse_json_value_strict("[1, 1.0, -3, 18446744073709551615, 18446744073709551616, 1e2, -0]");
  EXPECT_TRUE(v[0].is_number_unsigned());
  EXPECT_TRUE(v[1].is_number_float());
  EXPECT_TRUE(v[2].is_number_integer());
  EXPECT_EQ(v[3].get<std::uint64_t>(), 18446744073709551615ULL);
  EXPECT_TRUE(v[4].is_number_float()) << "beyond 64 bits becomes a double";
  EXPECT_TRUE(v[5].is_number_float());
  EXPECT_TRUE(v[6].is_number_integer() || v[6].is_number_unsigned());
}

TEST(JsonStrictReader, FreeFormDuplicateKeysKeepTheLastValue) {
  Json v = parse_json_value_strict(R"({"a": 1, "b": {"x": 1}, "a": [2]})");
  EXPECT_EQ(v["a"], Json::array({2}));
  EXPECT_EQ(v.size(), 2u);
}

// A shape lists the keys a record knows, then the shapes of those members that are records
// themselves. "body" is listed without a shape, which makes its content free-form. kOuter holds a
// pointer to kInner, so kInner has to be declared first and live as long.
const JsonShape kInner{{"width"}, {}};
const JsonShape kOuter{{"id", "layout", "body"}, {{"layout", &kInner}}};

TEST(JsonStrictReader, RecordRefusesAListedKeyGivenTwiceWithItsPlace) {
  try {
    parse_json_strict("{\n  \"id\": \"a\",\n  \"id\": \"b\"\n}", &kOuter);
    FAIL() << "accepted";
  } catch (const JsonReadError& e) {
    EXPECT_STREQ(e.what(), "duplicate field `id` at line 3 column 6");
  }
}

TEST(JsonStrictReader, NestedRecordChecksItsOwnKeysButContentDoesNot) {
  // "layout" has its own shape, so its repeated "width" is refused even though kOuter does not
  // list that key.
  EXPECT_THROW(parse_json_strict(R"({"layout": {"width": "a", "width": "b"}})", &kOuter), JsonReadError);
  // Inside a free-form member, repeats are allowed and the last wins.
  StrictJson doc = parse_json_strict(R"({"body": {"width": 1, "width": 2}})", &kOuter);
  EXPECT_EQ(doc.value["body"]["width"], 2);
  // A record nested where the shape does not expect one is free-form too.
  EXPECT_NO_THROW(parse_json_strict(R"({"body": [{"id": 1, "id": 2}]})", &kOuter));
}

TEST(JsonStrictReader, RecordSkipsUnlistedKeysWithoutBuildingThem) {
  // "extra" stands twice but is not a listed key, so it raises no duplicate error and leaves
  // nothing in the value.
  StrictJson doc = parse_json_strict(R"({"extra": {"deep": [1, {"x": 2}]}, "id": "a", "extra": 5, "more": null})", &kOuter);
  EXPECT_EQ(doc.value, Json({{"id", "a"}}));
  // Skipped values still count towards the nesting limit and must still be valid JSON.
  EXPECT_THROW(parse_json_strict("{\"extra\": " + nested_arrays(200) + "}", &kOuter), JsonReadError);
  EXPECT_THROW(parse_json_strict(R"({"extra": [1,]})", &kOuter), JsonReadError);
}

TEST(JsonStrictReader, MarksNameKeysAndObjectEnds) {
  StrictJson doc = parse_json_strict("{\"id\": \"a\",\n \"layout\": {}\n}", &kOuter);
  // Marks are stored by the path of the record: the empty path is the top object, "layout" the
  // nested one.
  const RecordMarks& top = doc.records.at("");
  ASSERT_NE(top.key_position("layout"), nullptr);
  EXPECT_EQ(top.key_position("layout")->line, 2u);
  EXPECT_EQ(top.end.line, 3u);
  EXPECT_EQ(top.end.column, 1u);
  EXPECT_TRUE(doc.records.count("layout"));
}

TEST(JsonRecordReader, NamesTheMissingOrMistypedField) {
  StrictJson doc = parse_json_strict("{\"id\": 5\n}", &kOuter);
  RecordReader r(doc.value, &doc.records.at(""), "struct Outer");
  try {
    r.string("id");
    FAIL();
  } catch (const JsonReadError& e) {
    EXPECT_STREQ(e.what(), "invalid type: integer `5`, expected a string at line 1 column 5");
  }
  try {
    r.require("body");
    FAIL();
  } catch (const JsonReadError& e) {
    EXPECT_STREQ(e.what(), "missing field `body` at line 2 column 1");
  }
  EXPECT_THROW(RecordReader(Json::array(), nullptr, "struct Outer"), JsonReadError);
}

TEST(JsonRecordReader, ReadsUnsigned32BitValuesOnly) {
  struct Case {
    const char* text;
    bool ok;
  };
  // 4294967295 is 2^32 - 1, the largest value that fits. 1.0 is refused although it is whole,
  // because the number's kind counts and not just its value.
  for (const Case& c : {Case{"7", true}, Case{"4294967295", true}, Case{"4294967296", false}, Case{"-1", false},
                        Case{"1.0", false}, Case{"\"1\"", false}, Case{"null", false}}) {
    Json object = parse_json_value_strict(std::string("{\"v\": ") + c.text + "}");
    RecordReader r(object, nullptr, "struct X");
    if (c.ok) EXPECT_NO_THROW(r.u32("v")) << c.text;
    else EXPECT_THROW(r.u32("v"), JsonReadError) << c.text;
  }
}

TEST(JsonDepthCheck, RefusesDecodedValuesDeeperThanTheLimit) {
  // The empty array is level one and the loop wraps it 127 times, which gives 128. The value is
  // built in code because the strict reader would refuse such text at 129 levels.
  Json deep = Json::array();
  for (int i = 0; i < 127; ++i) deep = Json::array({deep});
  EXPECT_NO_THROW(check_json_depth(deep));  // 128 levels
  deep = Json::array({deep});
  EXPECT_THROW(check_json_depth(deep), JsonReadError);

  // Objects count as arrays do, and leaves beside the deepest container change nothing.
  for (int levels : {127, 128, 129}) {
    Json mixed = Json::object({{"leaf", "text"}});
    // Starting at 1 adds levels - 1 wrappers to the one-level object, so 129 means 128 wraps,
    // arrays for odd i and objects for even i.
    for (int i = 1; i < levels; ++i)
      mixed = (i % 2) ? Json::array({1, "a", mixed, nullptr}) : Json::object({{"a", 1.5}, {"m", mixed}, {"z", true}});
    if (levels <= 128) EXPECT_NO_THROW(check_json_depth(mixed)) << levels;
    else EXPECT_THROW(check_json_depth(mixed), JsonReadError) << levels;
  }
  EXPECT_NO_THROW(check_json_depth(Json(5)));
}

}  // namespace
}  // namespace velmor
