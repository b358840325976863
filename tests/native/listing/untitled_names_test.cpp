// The "Untitled" family: recognising its names, picking the first free one, and the title text
// of a document.
#include <gtest/gtest.h>

#include <limits>

#include "json/json_reader.h"
#include "vault/untitled_names.h"

namespace velmor {
namespace {

// 4294967295, the largest number a suffix can hold; one more must be refused and not wrap round to
// 0.
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

// The digits may have leading zeros and one plus sign, so "(007)" and "(+7)" both give 7. The
// value is what is limited, not the length: ten digits with zeros before them still fit. Case,
// spacing and trailing text must match exactly.
TEST(ParseUntitledSuffix, RecognisesTheFamilyNames) {
  struct Case {
    std::string title;
    // No value means the title is outside the family, which differs from 0, the number of the
    // plain "Untitled".
    std::optional<std::uint32_t> number;
  } cases[] = {
      {"Untitled", 0},
      {"Untitled (0)", 0},
      {"Untitled (1)", 1},
      {"Untitled (007)", 7},
      {"Untitled (+7)", 7},
      {"Untitled (4294967295)", kMax},
      {"Untitled (0004294967295)", kMax},
      {"Untitled ()", std::nullopt},
      {"Untitled (+)", std::nullopt},
      {"Untitled (-1)", std::nullopt},
      {"Untitled ( 7)", std::nullopt},
      {"Untitled (7 )", std::nullopt},
      {"Untitled (++7)", std::nullopt},
      {"Untitled (4294967296)", std::nullopt},
      {"Untitled (99999999999999999999)", std::nullopt},
      {"Untitled (1x)", std::nullopt},
      {"Untitled (١)", std::nullopt},  // an Arabic-Indic digit is not an ASCII digit
      {"Untitled (1) ", std::nullopt},
      {"Untitled (1)x", std::nullopt},
      {"Untitled(1)", std::nullopt},
      {"untitled", std::nullopt},
      {"untitled (1)", std::nullopt},
      {"Untitled ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_untitled_suffix(c.title), c.number) << c.title;
}

// The search counts up from start and answers the first name not in the set, where 0 stands for
// the plain name. With "Untitled" and "Untitled (1)" taken, 0 and 1 fail and 2 gives "Untitled
// (2)".
TEST(NextAvailableUntitled, TakesTheFirstFreeNameFromTheStart) {
  struct Case {
    TitleSet titles;
    // The first number tried; lower free numbers are not looked at unless the counter wraps.
    std::uint32_t start;
    std::string expected;
  } cases[] = {
      {{}, 0, "Untitled"},
      {{"Untitled", "Untitled (1)"}, 0, "Untitled (2)"},
      {{"Untitled (1)"}, 0, "Untitled"},
      {{"Untitled"}, 0, "Untitled (1)"},
      // Titles are compared byte for byte.
      {{"untitled", "Untitled "}, 0, "Untitled"},
      {{"Untitled (01)", "Untitled"}, 0, "Untitled (1)"},
      // From 4 on, the plain name is never answered.
      {{}, 4, "Untitled (4)"},
      {{"Untitled (4)", "Untitled (5)"}, 4, "Untitled (6)"},
      // The counter wraps from the largest number to 0.
      {{"Untitled (4294967295)"}, kMax, "Untitled"},
      {{"Untitled (4294967295)", "Untitled"}, kMax, "Untitled (1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(next_available_untitled(c.titles, c.start), c.expected) << c.expected;
}

// The texts of the first node are joined, runs of white space become one space and the ends are
// trimmed: "  My " and "  page\t title " give "My page title". The later paragraph's "body" is not
// part of it. The root must be an object of type "doc"; anything else gives an empty text and no
// error.
TEST(ExtractTitleText, ReadsTheFirstNode) {
  struct Case {
    const char* document;
    const char* text;
  } cases[] = {
      {R"({"type":"doc","content":[{"type":"title","content":[{"type":"text","text":"  My "},
          {"type":"text","text":"  page\t title "}]},{"type":"paragraph","content":[{"type":"text","text":"body"}]}]})",
       "My page title"},
      // Whatever the first node's type.
      {R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"para"}]}]})", "para"},
      {R"({"type":"doc","content":[{"type":"title"},{"type":"paragraph","content":[{"type":"text","text":"x"}]}]})",
       ""},
      {R"({"type":"doc","content":[]})", ""},
      {R"({"type":"doc"})", ""},
      {R"({"type":"page","content":[{"type":"title","content":[{"type":"text","text":"x"}]}]})", ""},
      {R"({"content":[{"type":"title","content":[{"type":"text","text":"x"}]}]})", ""},
      {R"([{"type":"title","content":[{"type":"text","text":"x"}]}])", ""},
      {"null", ""},
  };
  // The strict parser runs first, so each document in the table has to be valid JSON even where
  // its shape is wrong.
  for (const auto& c : cases) EXPECT_EQ(extract_title_text(parse_json_value_strict(c.document)), c.text) << c.document;
}

}  // namespace
}  // namespace velmor
