// How named arguments are accepted or refused, before any handler runs.
#include <gtest/gtest.h>

#include "shell/command_args.h"

namespace velmor {
namespace {

// Runs one table of JSON argument objects through the typed readers of CommandArgs and checks
// which values each reader takes. A row names a reader and the outcome; decode calls that reader
// and brings its result back to JSON, so a single test body can judge them all. A refusal must be
// an ArgumentError whose text names the command and gives the reason. Two plain tests at the end
// cover what the table cannot express: a call without an argument object, and a record read by a
// callback.
enum class Kind { Text, OptionalText, Flag, Count, OptionalCount, TextList, OptionalTextList, Bytes };

struct Case {
  const char* name;
  Kind kind;
  const char* args;  // the argument object, as JSON text
  bool accepted;
  const char* expected;  // the decoded value as JSON ("none" for an absent optional), or a fragment of the refusal
};

// Calls the reader that fits the kind, with the fixed key "v" that the rows use. An absent
// optional becomes the string "none", so a row can tell it from a real value, and missing and null
// must both end there. Refusals are not caught here; they travel to the test body.
Json decode(Kind kind, const CommandArgs& a) {
  switch (kind) {
    case Kind::Text: return a.text("v");
    case Kind::OptionalText: { auto v = a.optional_text("v"); return v ? Json(*v) : Json("none"); }
    case Kind::Flag: return a.flag("v");
    case Kind::Count: return a.count("v");
    case Kind::OptionalCount: { auto v = a.optional_count("v"); return v ? Json(*v) : Json("none"); }
    case Kind::TextList: return a.text_list("v");
    case Kind::OptionalTextList: { auto v = a.optional_text_list("v"); return v ? Json(*v) : Json("none"); }
    case Kind::Bytes: return a.byte_list("v");
  }
  // Reached only by a value outside the enumerators. With no default case above, a compiler can
  // still warn when a new kind is left out of the switch.
  return nullptr;
}

class ArgumentAcceptance : public ::testing::TestWithParam<Case> {};

TEST_P(ArgumentAcceptance, FollowsTheSharedRules) {
  const Case& c = GetParam();
  Json args = Json::parse(c.args);
  // The reader is handed the address of args, so args is declared first and outlives it.
  CommandArgs a("some_command", &args);
  if (c.accepted) {
    EXPECT_EQ(decode(c.kind, a), Json::parse(c.expected)) << c.args;
  } else {
    try {
      decode(c.kind, a);
      // Reached only when nothing was thrown. ADD_FAILURE records the failure and goes on, and an
      // exception of another type is not caught below, so it fails the test as well.
      ADD_FAILURE() << "accepted " << c.args;
    } catch (const ArgumentError& e) {
      std::string text = e.what();
      EXPECT_NE(text.find("some_command"), std::string::npos) << text;
      EXPECT_NE(text.find("v"), std::string::npos) << text;
      // For a refused row, expected is a fragment of the message and not JSON, so it is searched
      // for and never parsed.
      EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }
  }
}

// The count rows turn on how the JSON parser types a number. 18446744073709551615 is the largest
// unsigned 64-bit value and stays an integer; one more no longer fits and is parsed as a double,
// hence "floating point" as its refusal. 2.0 and 1e3 are whole but also parse as doubles, so they
// are refused too. Row names become test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentAcceptance,
    ::testing::Values(
        Case{"text", Kind::Text, R"({"v":"abc"})", true, R"("abc")"},
        Case{"text_extra_keys_ignored", Kind::Text, R"({"v":"abc","app":1,"state":2,"x":[]})", true, R"("abc")"},
        Case{"text_missing", Kind::Text, R"({})", false, "missing required key"},
        Case{"text_null", Kind::Text, R"({"v":null})", false, "invalid type: null"},
        Case{"text_number", Kind::Text, R"({"v":5})", false, "invalid type: integer `5`"},
        Case{"optional_text_missing", Kind::OptionalText, R"({})", true, R"("none")"},
        Case{"optional_text_null", Kind::OptionalText, R"({"v":null})", true, R"("none")"},
        Case{"optional_text_wrong", Kind::OptionalText, R"({"v":true})", false, "invalid type: boolean"},
        Case{"flag_true", Kind::Flag, R"({"v":true})", true, "true"},
        Case{"flag_string", Kind::Flag, R"({"v":"true"})", false, "expected a boolean"},
        Case{"flag_number", Kind::Flag, R"({"v":1})", false, "expected a boolean"},
        Case{"count_zero", Kind::Count, R"({"v":0})", true, "0"},
        Case{"count_max", Kind::Count, R"({"v":18446744073709551615})", true, "18446744073709551615"},
        Case{"count_negative", Kind::Count, R"({"v":-1})", false, "integer `-1`"},
        Case{"count_fraction", Kind::Count, R"({"v":1.5})", false, "floating point"},
        Case{"count_whole_float", Kind::Count, R"({"v":2.0})", false, "floating point"},
        Case{"count_exponent", Kind::Count, R"({"v":1e3})", false, "floating point"},
        Case{"count_too_big", Kind::Count, R"({"v":18446744073709551616})", false, "floating point"},
        Case{"optional_count_null", Kind::OptionalCount, R"({"v":null})", true, R"("none")"},
        Case{"text_list", Kind::TextList, R"({"v":["a","b"]})", true, R"(["a","b"])"},
        Case{"text_list_empty", Kind::TextList, R"({"v":[]})", true, "[]"},
        Case{"text_list_with_number", Kind::TextList, R"({"v":["a",1]})", false, "integer `1`"},
        Case{"text_list_not_array", Kind::TextList, R"({"v":"a"})", false, "expected a sequence"},
        Case{"optional_text_list_null", Kind::OptionalTextList, R"({"v":null})", true, R"("none")"},
        Case{"bytes", Kind::Bytes, R"({"v":[0,127,255]})", true, "[0,127,255]"},
        Case{"bytes_256", Kind::Bytes, R"({"v":[1,256]})", false, "integer `256`"},
        Case{"bytes_negative", Kind::Bytes, R"({"v":[-1]})", false, "integer `-1`"},
        Case{"bytes_text", Kind::Bytes, R"({"v":"abc"})", false, "expected a sequence"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArgumentAcceptance, RawBytesBodyIsRefusedForANamedArgument) {
  // A null pointer in place of the object stands for a call whose body was raw bytes; a named read
  // must then refuse instead of following the pointer.
  CommandArgs a("read_page", nullptr);
  try {
    a.text("id");
    FAIL();
  } catch (const ArgumentError& e) {
    EXPECT_NE(std::string(e.what()).find("raw bytes"), std::string::npos);
  }
}

TEST(ArgumentAcceptance, RecordReaderRefusalCarriesItsReason) {
  Json args = {{"req", {{"id", 5}}}};
  CommandArgs a("write_page", &args);
  try {
    // The callback throws a plain runtime_error, which record must turn into an ArgumentError that
    // adds the key and the command. The callback ignores its input, so the value of id plays no
    // part in the outcome.
    a.record("req", [](const Json&) -> int { throw std::runtime_error("missing field `title`"); });
    FAIL();
  } catch (const ArgumentError& e) {
    std::string text = e.what();
    EXPECT_NE(text.find("req"), std::string::npos);
    EXPECT_NE(text.find("write_page"), std::string::npos);
    EXPECT_NE(text.find("missing field `title`"), std::string::npos);
  }
}

}  // namespace
}  // namespace velmor
