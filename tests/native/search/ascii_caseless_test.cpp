// Matching an ASCII query in place, and the raw-bytes test that lets search pass over the texts
// of files that cannot match: both must agree with matching in the lower-cased texts.
#include <gtest/gtest.h>

#include <random>

#include "json/fast_page_reader.h"
#include "json/utf8.h"
#include "vault/ascii_caseless.h"
#include "vault/page_file.h"
#include "vault/search_text.h"
#include "vault/unicode_text.h"

namespace velmor {
namespace {

std::string utf8_of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The rule everything here rests on, checked against the case mapping in use.
TEST(AsciiCaseless, OnlyTwoCharactersOutsideAsciiLowerCaseToAscii) {
  std::vector<char32_t> found;
  for (char32_t c = 0x80; c < 0x110000; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    const std::string lowered = unicode_lowercase(utf8_of(c));
    if (lowered.empty() || !std::all_of(lowered.begin(), lowered.end(), [](char b) { return static_cast<unsigned char>(b) >= 0x80; }))
      found.push_back(c);
  }
  EXPECT_EQ(found, (std::vector<char32_t>{0x130, 0x212A}));
}

// Counts and first positions as matching in the lower-cased text would give them.
void expect_same_as_lowered(const std::string& text, const std::string& needle) {
  const LowercaseMap lowered(text);
  const QueryMatches expected = count_query_matches(lowered.lowered(), needle);
  const QueryMatches got = count_ascii_caseless(text, needle);
  ASSERT_EQ(got.count, expected.count) << text << " / " << needle;
  ASSERT_EQ(got.first.has_value(), expected.first.has_value()) << text << " / " << needle;
  if (expected.first) {
    EXPECT_EQ(*got.first, lowered.source_span(*expected.first, *expected.first + needle.size() - 1).start)
        << text << " / " << needle;
    EXPECT_EQ(make_snippet_around(text, {*got.first, *got.first + needle.size()}),
              make_snippet_at(text, lowered, *expected.first, needle.size()))
        << text << " / " << needle;
  }
}

TEST(AsciiCaseless, CountsAsTheLowerCasedText) {
  struct Case {
    std::string text, needle;
  } cases[] = {
      {"The THE tHe", "the"},
      {"aaaa AAA", "aa"},
      {"ẞtraße STRASSE the", "the"},  // capital sharp s lower-cases to fewer bytes
      {"ΟΔΟΣ καὶ the Σ", "the"},
      {"Ǆungla ǅ the", "the"},
      {"a longer text where the match lies past sixteen bytes: NEEDLE", "needle"},
      {"needle at the start, and at the end: needle", "needle"},
      {"@[`{ are not letters", "`{"},  // setting the case bit maps '@' to '`' and '[' to '{'
      {"AT the edge of a block x", "x"},
      {"no match here", "zymurgy"},
      {"a b A B", "a b"},
      {"", "x"},
      {"short", "much longer than the text"},
  };
  for (const auto& c : cases) expect_same_as_lowered(c.text, c.needle);
}

TEST(AsciiCaseless, RandomTextsAgreeWithTheLowerCasedText) {
  const std::vector<std::string> alphabet = {"a", "A", "b", "B", " ", "é", "É", "ẞ", "Σ", "ǅ", "x", "@", "`"};
  const std::vector<std::string> needle_parts = {"a", "b", "x", " ", "`"};
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string text, needle;
    for (int n = std::uniform_int_distribution<int>(0, 70)(rng); n > 0; --n)
      text += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
    for (int n = std::uniform_int_distribution<int>(1, 4)(rng); n > 0; --n)
      needle += needle_parts[std::uniform_int_distribution<std::size_t>(0, needle_parts.size() - 1)(rng)];
    expect_same_as_lowered(text, needle);
  }
}

TEST(AsciiCaseless, FindsFromAnyStartAsAsciiFoldedText) {
  // Texts over several blocks of candidate starts with matches near their ends, and needles
  // longer than a block: the first match at or after each start, and the count, as a plain
  // search in the text with ASCII letters folded gives them.
  const std::vector<std::string> alphabet = {"t", "T", "h", "e", "E", " ", "é", std::string(1, '\0'), "@"};
  std::mt19937 rng(5);
  for (int round = 0; round < 400; ++round) {
    std::string text, needle;
    for (int n = std::uniform_int_distribution<int>(0, 150)(rng); n > 0; --n)
      text += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
    const std::size_t needle_size = std::uniform_int_distribution<std::size_t>(1, 40)(rng);
    // A NUL in the needle, as a query may hold one, must not match past the text's end.
    for (std::size_t k = 0; k < needle_size; ++k) needle += "the\0"[std::uniform_int_distribution<int>(0, 3)(rng)];
    if (round % 4 == 0 && text.size() >= needle_size) text.replace(text.size() - needle_size, needle_size, needle);
    std::string folded = text;
    for (char& c : folded) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
    for (std::size_t from = 0; from <= text.size() + 1; ++from)
      ASSERT_EQ(find_ascii_caseless(text, from, needle), from > text.size() ? std::string::npos : folded.find(needle, from))
          << "from " << from << " in \"" << text << "\" / " << needle;
    QueryMatches expected;
    for (std::size_t at = folded.find(needle); at != std::string::npos; at = folded.find(needle, at + needle.size())) {
      if (expected.count == 0) expected.first = at;
      ++expected.count;
    }
    const QueryMatches got = count_ascii_caseless(text, needle);
    ASSERT_EQ(got.count, expected.count) << text << " / " << needle;
    ASSERT_EQ(got.first, expected.first) << text << " / " << needle;
  }
}

TEST(RawTextMarks, FindsEachMarkWhereverItStands) {
  // Each mark, and near-misses that share its first byte, at every position of a text that
  // spans several blocks of the scan, with typographic punctuation (the Kelvin sign's lead byte)
  // elsewhere in it.
  struct Case {
    std::string what, bytes;
    RawTextMarks marks;
  } cases[] = {
      {"escape", "\\u0041", {true, false, false}},
      {"escaped backslash before u", "\\\\u0041", {false, false, false}},
      {"other escape", "\\n", {false, false, false}},
      {"dotted capital I", "\xC4\xB0", {false, true, false}},
      {"other C4 character", "\xC4\x81", {false, false, false}},
      {"Kelvin sign", "\xE2\x84\xAA", {false, false, true}},
      {"en dash", "\xE2\x80\x93", {false, false, false}},
  };
  for (const auto& c : cases) {
    for (const std::size_t size : {std::size_t{40}, std::size_t{200}}) {
      for (std::size_t at = 0; at + c.bytes.size() <= size; ++at) {
        std::string text(size - c.bytes.size(), 'a');
        text.insert(at, c.bytes);
        if (at >= 3 && c.marks.may_lower_to_ascii()) text.replace(0, 3, "\xE2\x80\x99");
        const RawTextMarks got = scan_raw_text_marks(text);
        ASSERT_EQ(got.unicode_escape, c.marks.unicode_escape) << c.what << " at " << at << " of " << size;
        ASSERT_EQ(got.dotted_capital_i, c.marks.dotted_capital_i) << c.what << " at " << at << " of " << size;
        ASSERT_EQ(got.kelvin_sign, c.marks.kelvin_sign) << c.what << " at " << at << " of " << size;
      }
    }
  }
}

TEST(RawQueryFilter, NeverPassesOverAFileWhoseTextsMatch) {
  // Text nodes of every awkward kind: case, escapes the writer makes, the two characters that
  // lower-case to ASCII, white space that the texts collapse, and words split across nodes.
  const std::vector<std::string> pieces = {"Fox", "fo", "x", "\"", "\\", "/", "\n", "\t", "\x01", "İ", "\u212A",
                                           "k", "i", " ", "\u00a0", "é", "ox\"y", "a/b"};
  const std::vector<std::string> queries = {"fox", "x", "\"", "a/b", "fo x", "i\u0307", "k", "ki", "ox\"y", "é",
                                            "\x01", "o"};
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    Json nodes = Json::array({Json{{"type", "title"}}});
    std::string title;
    for (int n = std::uniform_int_distribution<int>(0, 3)(rng); n > 0; --n)
      title += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    Json paragraph = Json::array();
    for (int n = std::uniform_int_distribution<int>(0, 4)(rng); n > 0; --n) {
      std::string text;
      for (int k = std::uniform_int_distribution<int>(1, 3)(rng); k > 0; --k)
        text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
      paragraph.push_back(Json{{"type", "text"}, {"text", text}});
    }
    nodes.push_back(Json{{"type", "paragraph"}, {"content", paragraph}});
    PageFile page{1, "id", title, std::nullopt, "a", "b", std::nullopt, Json{{"type", "doc"}, {"content", nodes}}};
    const std::string bytes = page_file_pretty_text(page);
    const std::string body = page_body_text(page.content);
    for (const std::string& query : queries) {
      const std::string needle = unicode_lowercase(query);
      const bool matches = count_query_matches(unicode_lowercase(collapse_whitespace(title)), needle).count +
                               count_query_matches(unicode_lowercase(body), needle).count >
                           0;
      if (matches) {
        ASSERT_TRUE(RawQueryFilter(needle).may_match(bytes, scan_raw_text_marks(bytes))) << bytes << "\nquery: " << query;
      }
    }
  }
}

TEST(RawQueryFilter, PassesOverOnlyWhatCannotMatch) {
  struct Case {
    std::string bytes, query;
    bool may_match;
  } cases[] = {
      {R"({"text":"The FOX"})", "fox", true},
      {R"({"text":"The dog"})", "fox", false},
      {R"({"text":"\u0046ox"})", "fox", true},  // an escape may spell any letter
      {R"({"text":"\\u0046ox"})", "fox", false},  // an escaped backslash, then plain letters
      {R"({"text":"\\\u0046ox"})", "fox", true},  // an escaped backslash, then an escape
      {"{\"text\":\"\xE2\x84\xAA" "elvin\"}", "kelvin", true},
      {"{\"text\":\"\xE2\x84\xAA" "elvin\"}", "elvis", false},
      {"{\"text\":\"\xC4\xB0stanbul\"}", "istanbul", true},
      {"{\"text\":\"\xC4\xB0stanbul\"}", "stanbuk", false},
      {R"({"text":"hel","x":"lo"})", "hel lo", true},
      {R"({"text":"he"})", "hel lo", false},
      {R"({"text":"x"})", "éé", true},  // no ASCII stretch to look for
      {R"({"text":"a"})", "\"", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RawQueryFilter(unicode_lowercase(c.query)).may_match(c.bytes, scan_raw_text_marks(c.bytes)), c.may_match) << c.bytes << " / " << c.query;
}

}  // namespace
}  // namespace velmor
