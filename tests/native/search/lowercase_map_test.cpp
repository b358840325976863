// The lower-cased text with its map back to the source: the same lower-case form as mapping
// the whole text at once (final sigma and dotted capital I included), with spans that land on
// whole source characters.
#include <gtest/gtest.h>

#include "vault/unicode_text.h"

namespace velmor {
namespace {

TEST(LowercaseMap, MatchesTheWholeTextMapping) {
  const std::vector<std::string> texts = {
      "Plain ASCII Words", "ΟΔΟΣ ΟΔΟΣ", "ΟΔΟΣ.", "ΣΑΣ abc", "AΣb", "abcΣ", "ΑΣ\u00a0x", "İstanbul İİ",
      "Straße STRASSE", "mixed Ünïcödé and ASCII", "a\u2003Σ\u2003b", "ΑΣ\u200dΒ", "",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    LowercaseMap map(text);
    EXPECT_EQ(map.lowered(), unicode_lowercase(text));
    // Every lowered byte maps into the source, in order.
    std::size_t previous_start = 0;
    for (std::size_t i = 0; i < map.lowered().size(); ++i) {
      ByteSpan span = map.source_span(i, i);
      EXPECT_LE(span.end, text.size());
      EXPECT_LE(previous_start, span.start);
      previous_start = span.start;
    }
  }
}

TEST(LowercaseMap, SpansCoverTheSourceCharactersOfAMatch) {
  struct Case {
    std::string text, needle, source;
  };
  const std::vector<Case> cases = {
      {"Hello İstanbul world", "i̇stanbul", "İstanbul"},
      {"tail ΟΔΟΣ end", "οδος", "ΟΔΟΣ"},
      {"x Ünïcödé y", "ünïcödé", "Ünïcödé"},
      {"ASCII then ÉTÉ then WORD", "word", "WORD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LowercaseMap map(c.text);
    const std::size_t at = map.lowered().find(c.needle);
    ASSERT_NE(at, std::string::npos) << map.lowered();
    ByteSpan span = map.source_span(at, at + c.needle.size() - 1);
    EXPECT_EQ(c.text.substr(span.start, span.end - span.start), c.source);
  }
}

}  // namespace
}  // namespace velmor
