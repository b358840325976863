// The text functions behind search, titles and folder names: white space, lower-casing, the
// document text walk, match counting and the snippet window.
#include <gtest/gtest.h>

#include <random>

#include "json/json_reader.h"
#include "json/utf8.h"
#include "vault/search_text.h"
#include "vault/unicode_text.h"

namespace velmor {
namespace {

std::string utf8(char32_t c) {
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

TEST(WhiteSpace, IsExactlyTheWhiteSpaceTable) {
  const char32_t listed[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2001,
                             0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
                             0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : listed) {
    EXPECT_TRUE(is_unicode_white_space(c)) << std::hex << static_cast<unsigned>(c);
    EXPECT_EQ(collapse_whitespace("a" + utf8(c) + utf8(c) + "b"), "a b") << std::hex << static_cast<unsigned>(c);
  }
  // Characters that look blank or separate words but are not White_Space.
  const char32_t not_space[] = {0x08, 0x0E, 0x1C, 0x1F, 0x180E, 0x200B, 0x200C, 0x2060, 0xFEFF, 0x3164};
  for (char32_t c : not_space) {
    EXPECT_FALSE(is_unicode_white_space(c)) << std::hex << static_cast<unsigned>(c);
    EXPECT_EQ(collapse_whitespace("a" + utf8(c) + "b"), "a" + utf8(c) + "b");
  }
}

TEST(CollapseWhitespace, JoinsWordsWithSingleSpaces) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {" \t\n", ""},
      {"\u00a0\u3000", ""},
      {"word", "word"},
      {"  two   words  ", "two words"},
      {"\tWork \t Notes\n", "Work Notes"},
      {"line\r\nbreak", "line break"},
      {"Ünïcödé\u2003text", "Ünïcödé text"},
  };
  for (const auto& c : cases) EXPECT_EQ(collapse_whitespace(c.in), c.out) << c.in;
}

// Long texts, so that the sixteen-byte scan meets every kind of character at every offset:
// the result must be the words, split at White_Space characters one by one, joined by spaces.
TEST(CollapseWhitespace, LongTextsSplitAtEveryWhiteSpaceCharacter) {
  std::vector<std::string> pieces = {"a", "Word", "\x01", "\x1F", "\u00a9", "\u00e9", "\u1680", "\u16a0", "\u2019",
                                     "\u2026", "\u3000", "\u3042", "\u0085", "\u00a0", "\U0001F600"};
  for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F})
    pieces.push_back(utf8(c));
  auto reference = [](const std::string& text) {
    std::string out, word;
    for (std::size_t i = 0; i < text.size();) {
      std::size_t len = 1;
      while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80) ++len;
      const std::string ch = text.substr(i, len);
      char32_t c = static_cast<unsigned char>(ch[0]);
      if (len > 1) {
        c &= 0xFF >> (len + 1);
        for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(ch[k]) & 0x3F);
      }
      if (is_unicode_white_space(c)) {
        if (!word.empty()) out += (out.empty() ? "" : " ") + word;
        word.clear();
      } else {
        word += ch;
      }
      i += len;
    }
    if (!word.empty()) out += (out.empty() ? "" : " ") + word;
    return out;
  };
  std::mt19937 rng(3);
  for (int round = 0; round < 500; ++round) {
    std::string text;
    for (int n = std::uniform_int_distribution<int>(0, 120)(rng); n > 0; --n)
      text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    ASSERT_EQ(collapse_whitespace(text), reference(text)) << text;
  }
}

TEST(UnicodeLowercase, UsesTheFullContextualMapping) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"FOX", "fox"},
      {"Ünïcödé", "ünïcödé"},
      {"ПРИВЕТ", "привет"},
      // A capital sigma ends a word as the final small sigma, elsewhere as the ordinary one.
      {"ΟΔΟΣ", "οδος"},
      {"ΟΔΟΣ ΣΑΣ", "οδος σας"},
      {"Σ", "σ"},
      {"ΣΑ", "σα"},
      // The dotted capital I becomes a small i followed by a combining dot above.
      {"İstanbul", "i\u0307stanbul"},
      // Not the Turkish mapping: a plain capital I is a plain small i.
      {"I", "i"},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_lowercase(c.in), c.out) << c.in;
}

TEST(CountQueryMatches, CountsNonOverlappingOccurrences) {
  struct Case {
    std::string haystack, needle;
    std::uint64_t count;
    std::optional<std::size_t> first;
  } cases[] = {
      {"aaaa", "aa", 2, 0},
      {"aaa", "aa", 1, 0},
      {"the fox and the fox", "fox", 2, 4},
      {"fox", "fox", 1, 0},
      {"fo", "fox", 0, std::nullopt},
      {"anything", "", 0, std::nullopt},
      {"", "x", 0, std::nullopt},
      {"abab", "aba", 1, 0},
  };
  for (const auto& c : cases) {
    QueryMatches m = count_query_matches(c.haystack, c.needle);
    EXPECT_EQ(m.count, c.count) << c.haystack << " / " << c.needle;
    EXPECT_EQ(m.first, c.first) << c.haystack << " / " << c.needle;
  }
}

Json doc(const char* text) { return parse_json_value_strict(text); }

TEST(DocumentText, WalksTextNodesInDocumentOrder) {
  struct Case {
    const char* document;
    const char* value_text;
    const char* body_text;
  } cases[] = {
      // A word split by a change of marks reads as two words.
      {R"({"type":"doc","content":[{"type":"title","content":[{"type":"text","text":"T"}]},
          {"type":"paragraph","content":[{"type":"text","text":"Hel"},
           {"type":"text","text":"lo","marks":[{"type":"bold"}]}]}]})",
       "T Hel lo", "Hel lo"},
      // The first node is left out only when it is a title node.
      {R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"first"}]},
          {"type":"paragraph","content":[{"type":"text","text":"second"}]}]})",
       "first second", "first second"},
      // A node's own text comes before its children's, whatever the key order.
      {R"({"content":[{"content":[{"text":"child"}],"text":"own"}],"type":"doc"})", "own child", "own child"},
      // Attributes are not text; a caption made of text nodes is.
      {R"({"type":"doc","content":[{"type":"title"},{"type":"figure","attrs":{"alt":"secret","src":"x"},
          "content":[{"type":"text","text":"caption"}]},{"type":"text","text":"  spaced   out "}]})",
       "caption spaced out", "caption spaced out"},
      // Only a "doc" root has a body.
      {R"({"type":"page","content":[{"type":"text","text":"body"}]})", "body", ""},
      {R"({"type":"doc","content":{"type":"text","text":"not an array"}})", "not an array", ""},
      {R"({"type":"doc"})", "", ""},
      {"null", "", ""},
      {R"([{"text":"a"},{"text":5},{"text":"b"}])", "a b", ""},
  };
  for (const auto& c : cases) {
    Json value = doc(c.document);
    EXPECT_EQ(extract_value_text(value), c.value_text) << c.document;
    EXPECT_EQ(page_body_text(value), c.body_text) << c.document;
  }
}

TEST(Snippet, CutsAroundTheFirstMatch) {
  const std::string ten_after = "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10";
  struct Case {
    std::string source, query, snippet;
  } cases[] = {
      {"The quick brown fox jumps over the lazy dog", "fox", "…quick brown fox jumps over the lazy dog"},
      {"The quick brownish fox", "fox", "…ck brownish fox"},
      {"brown fox jumps", "fox", "brown fox jumps"},
      {"fox " + ten_after + " w11 w12", "fox", "fox " + ten_after + "…"},
      {"a b fox " + ten_after, "fox", "a b fox " + ten_after},
      {"z a b fox", "fox", "…a b fox"},
      // Only the first match places the window.
      {"fox one two three four five six seven eight nine ten eleven fox", "fox",
       "fox one two three four five six seven eight nine ten…"},
      // A match inside a word: the window starts two words before that word, and the 12 bytes
      // are counted from the match, not from the word.
      {"one two three foxtrot", "trot", "…wo three foxtrot"},
      // Upper-case source, lower-case query: the snippet keeps the source's letters.
      {"The Quick BROWN FOX", "fox", "…Quick BROWN FOX"},
      // The 120-byte limit after the match cuts inside a long word.
      {"fox " + std::string(200, 'x'), "fox", "fox " + std::string(119, 'x') + "…"},
      // A Cyrillic start cut 12 bytes before the match would split a two-byte letter.
      {"x абвгдежзий цель", "цель", "…ежзий цель"},
      // Characters before the match whose lower-case forms are longer: İ is 2 bytes, i̇ is 3.
      {"İİİİİİİİ fox", "fox", "…İİİİİ fox"},
      {"ΟΔΟΣ ΚΑΙ", "οδος", "ΟΔΟΣ ΚΑΙ"},
      // The match is a character that grew when lower-cased.
      {"ab İx", "i", "ab İx"},
      {"nothing here", "fox", ""},
  };
  for (const auto& c : cases) {
    std::string snippet = make_snippet(c.source, c.query);
    EXPECT_EQ(snippet, c.snippet) << c.source << " / " << c.query;
    EXPECT_TRUE(is_valid_utf8(snippet)) << c.source;
  }
}

TEST(Snippet, CyrillicEndCutFallsOnACharacterBoundary) {
  // 120 bytes after the match end land in the middle of a two-byte letter.
  std::string source = "цель " + std::string();
  for (int i = 0; i < 80; ++i) source += "ж";
  std::string snippet = make_snippet(source, "цель");
  ASSERT_TRUE(is_valid_utf8(snippet));
  ASSERT_TRUE(snippet.ends_with("…"));
  std::string body = snippet.substr(0, snippet.size() - std::string("…").size());
  // "цель" is 8 bytes; of the 120 bytes after it the space takes 1, leaving 59 whole letters.
  EXPECT_EQ(body, "цель " + [] {
    std::string s;
    for (int i = 0; i < 59; ++i) s += "ж";
    return s;
  }());
}

TEST(Snippet, AStretchWithEnoughBytesAroundTheMatchCutsAsTheWholeText) {
  const std::vector<std::string> words = {"a", "fox", "жж", "İx", "quick", std::string(30, 'w'), "цель", "—"};
  std::mt19937 rng(5);
  auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  for (int round = 0; round < 2000; ++round) {
    std::string source;
    for (std::size_t n = 1 + below(60); n > 0; --n) source += (source.empty() ? "" : " ") + words[below(words.size())];
    // A match of a few whole characters anywhere, spaces included.
    const std::size_t a = next_char_boundary(source, below(source.size()));
    if (a == source.size()) continue;
    const std::size_t b = next_char_boundary(source, std::min(source.size(), a + 1 + below(6)));
    const std::string whole = make_snippet_around(source, {a, b});
    // Stretches that start and end anywhere, inside characters too, with the bytes needed.
    const std::size_t first_start = a > kSnippetWindowBefore ? a - kSnippetWindowBefore : 0;
    const std::size_t last_end = std::min(source.size(), b + kSnippetWindowAfter);
    const std::size_t start = first_start == 0 ? 0 : below(first_start + 1);
    const std::size_t end = last_end + below(source.size() - last_end + 1);
    EXPECT_EQ(make_snippet_around(std::string_view(source).substr(start, end - start), {a - start, b - start}), whole)
        << source << " [" << a << ", " << b << ") in [" << start << ", " << end << ")";
  }
}

}  // namespace
}  // namespace velmor
