// The PowerPoint reader over real packages (made by fixtures/pptx/make_fixtures.py): slide order,
// titles, list levels, tables, and every failure with its message, bounds included.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "formats/pptx_reader.h"
#include "json/utf8.h"

namespace velmor {
namespace {

// Runs the PowerPoint reader on fixture packages and checks the slides it returns or the message
// it gives instead. The parser's result holds either the content or an error text; read_ok and
// read_error each unwrap one side and record a test failure on the other. Most tests then look at
// titles, paragraph levels or tables in the unwrapped content. The last tests cover slide number
// parsing, reading from memory and the replacement of ill-formed UTF-8.
const std::filesystem::path kFixtures = std::filesystem::path(VELMOR_TEST_FIXTURES) / "pptx";

// On failure it records the message and returns an empty deck, so the calling test keeps running.
// Callers therefore check sizes or use at() before they look at a slide.
PptxContent read_ok(const std::string& name, const PptxLimits& limits = {}) {
  auto result = parse_pptx(kFixtures / name, limits);
  if (auto* message = std::get_if<std::string>(&result)) {
    ADD_FAILURE() << name << ": " << *message;
    return {};
  }
  return std::get<PptxContent>(std::move(result));
}

// If the file is read after all, the failure is recorded and an empty string returned, which
// matches none of the expected message starts.
std::string read_error(const std::filesystem::path& path, const PptxLimits& limits = {}) {
  auto result = parse_pptx(path, limits);
  if (auto* message = std::get_if<std::string>(&result)) return *message;
  ADD_FAILURE() << path << " was read";
  return {};
}

std::vector<std::string> titles(const PptxContent& content) {
  std::vector<std::string> out;
  for (const SlideContent& slide : content.slides) out.push_back(slide.title.value_or("<none>"));
  return out;
}

const SlideParagraph& paragraph(const SlideContent& slide, std::size_t i) {
  // Both steps throw on a mismatch, at() on a bad index and std::get on a table, so a wrong block
  // fails the test instead of being misread.
  return std::get<SlideParagraph>(slide.blocks.at(i));
}

TEST(PptxReader, DeckFollowsThePresentationOrderNotTheFileOrder) {
  PptxContent deck = read_ok("deck.pptx");
  // slide4 holds only an empty body placeholder and is dropped.
  EXPECT_EQ(titles(deck), (std::vector<std::string>{"Quarterly Review", "Plan", "Stock"}));
}

TEST(PptxReader, ParagraphLevelsFollowTheBulletRules) {
  PptxContent deck = read_ok("deck.pptx");
  // Must be an ASSERT: the unchecked deck.slides[1] below relies on it.
  ASSERT_EQ(deck.slides.size(), 3u);
  const SlideContent& plan = deck.slides[1];
  struct Case {
    std::string text;
    // No level means a plain paragraph, while 0 is a list item at the outermost level, so the two
    // must not be merged.
    std::optional<std::uint32_t> level;
  };
  const std::vector<Case> expected = {
      {"A", std::nullopt},          // buNone
      {"B", 0},                     // lvl 0 + buChar
      {"C", 1},                     // lvl 1 + buChar
      {"D", std::nullopt},          // no pPr
      {"First step", 0},            // buAutoNum without lvl
      {"Second step", 0},
      {"Level two", 2},
      {"Level word", 0},            // lvl "x" does not read; buFont makes it a list item
      {"Level only", 1},            // lvl without a bullet element
  };
  ASSERT_EQ(plan.blocks.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_EQ(paragraph(plan, i).text, expected[i].text);
    EXPECT_EQ(paragraph(plan, i).level, expected[i].level);
  }
}

TEST(PptxReader, ShapeTextIsTrimmedOnceAndFieldsAndBreaksCount) {
  // The deck needs a name of its own: first refers into it and would dangle if the result of
  // read_ok were a temporary.
  const PptxContent deck = read_ok("deck.pptx");
  const SlideContent& first = deck.slides.at(0);
  ASSERT_EQ(first.blocks.size(), 2u);
  EXPECT_EQ(paragraph(first, 0).text, "Hello");      // "Hello " trimmed; the spaces-only paragraph dropped
  EXPECT_EQ(paragraph(first, 1).text, "onetwo7");    // a line break adds nothing; a field's text counts
}

TEST(PptxReader, TablesKeepTheirWidthAndDropEmptyRows) {
  const PptxContent deck = read_ok("deck.pptx");
  const SlideContent& stock = deck.slides.at(2);
  ASSERT_EQ(stock.blocks.size(), 1u);
  const auto& table = std::get<SlideTable>(stock.blocks[0]);
  // The empty Qty cell stays as "", so the note remains in the third column. Paragraphs within a
  // cell are joined by a line feed.
  EXPECT_EQ(table.rows, (std::vector<std::vector<std::string>>{{"Name", "Qty", "Note"}, {"Apples", "", "first\nsecond"}}));
}

// The fallback sorts by value, not as text, which would put slide10 before slide2. A name without
// a readable number counts as 0 and so comes first.
TEST(PptxReader, WithoutAUsablePresentationTheSlidesGoByNumber) {
  // Archive order slide10, slideA (number 0), slide2, slide1.
  EXPECT_EQ(titles(read_ok("no_presentation.pptx")), (std::vector<std::string>{"Zero", "One", "Two", "Ten"}));
  // References only in another namespace: no name collected, so the same fallback.
  EXPECT_EQ(titles(read_ok("strict_namespace.pptx")), (std::vector<std::string>{"First", "Second"}));
}

TEST(PptxReader, TheLaterRelationshipWinsAndRepeatedReferencesRepeat) {
  // Both references use the same id, and both resolve to the relationship defined last. Slides are
  // produced once per reference, without removing duplicates.
  EXPECT_EQ(titles(read_ok("duplicate_rel_ids.pptx")), (std::vector<std::string>{"Late", "Late"}));
}

TEST(PptxReader, EmptyPresentationHasNoSlides) { EXPECT_TRUE(read_ok("empty_deck.pptx").slides.empty()); }

TEST(PptxReader, FailuresGiveTheirMessages) {
  struct Case {
    std::string file;
    std::string message_start;
  };
  // One bad part fails the whole package: a slide that is referenced but absent, or one with
  // broken XML, gives an error and not a shorter deck.
  const std::vector<Case> cases = {
      {"no_such_file.pptx", "Failed to open PPTX file: No such file or directory"},
      {"not_a_zip.pptx", "Failed to read PPTX as ZIP: "},
      {"truncated.pptx", "Failed to read PPTX as ZIP: "},
      {"missing_slide.pptx", "ZIP entry 'ppt/slides/slide9.xml' not found: "},
      {"doctype.pptx", "Failed to parse presentation.xml: document type declarations are not allowed"},
      {"bad_slide_xml.pptx", "Failed to parse ppt/slides/slide1.xml: "},
      {"bomb.pptx", "Failed to read ZIP entry 'ppt/slides/slide1.xml': its compression ratio exceeds 500:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_TRUE(read_error(kFixtures / c.file).starts_with(c.message_start)) << read_error(kFixtures / c.file);
  }
}

TEST(PptxReader, BoundsRefuseWhatExceedsThem) {
  struct Case {
    const char* what;
    PptxLimits limits;
    std::string message_start;
  };
  // Each object changes one bound and keeps the defaults for the rest. The same deck reads without
  // error under the defaults, so each failure comes from the bound that was changed.
  PptxLimits few_entries, small_entries, small_total, shallow, few_slides;
  few_entries.max_entries = 3;
  small_entries.max_entry_bytes = 1000;
  small_total.max_total_bytes = 4000;
  shallow.max_xml_depth = 6;
  few_slides.max_slides = 2;
  // The total size row stops at the opening quote, so it does not fix which entry crosses the
  // limit. The slide bound of 2 is exceeded by a deck that yields three slides.
  const std::vector<Case> cases = {
      {"entries", few_entries, "Failed to read PPTX as ZIP: the archive has more than 3 entries"},
      {"entry size", small_entries, "Failed to read ZIP entry 'ppt/slides/slide3.xml': its uncompressed size exceeds 1000 bytes"},
      {"total size", small_total, "Failed to read ZIP entry '"},
      {"depth", shallow, "Failed to parse ppt/slides/slide3.xml: elements are nested deeper than 6 levels"},
      {"slides", few_slides, "Failed to read PPTX: it has more than 2 slides"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = read_error(kFixtures / "deck.pptx", c.limits);
    EXPECT_TRUE(message.starts_with(c.message_start)) << message;
  }
}

TEST(PptxReader, SlideNumbers) {
  // Repeated "slide" prefixes and ".xml" suffixes are stripped, so "slideslide4.xml" and
  // "slide4.xml.xml" both give 4. A single plus is accepted, but a minus, a second plus or a
  // trailing letter gives 0. 4294967295 is the largest 32-bit value; one more gives 0 instead of
  // wrapping round or being clamped.
  const std::vector<std::pair<std::string, std::uint32_t>> cases = {
      {"ppt/slides/slide12.xml", 12}, {"ppt/slides/slide007.xml", 7}, {"ppt/slides/slide+3.xml", 3},
      {"ppt/slides/slideslide4.xml", 4}, {"ppt/slides/slide4.xml.xml", 4}, {"slide5.xml", 5},
      {"ppt/slides/slide.xml", 0}, {"ppt/slides/slide3b.xml", 0}, {"ppt/slides/slide-3.xml", 0},
      {"ppt/slides/slide++3.xml", 0}, {"ppt/slides/slide4294967295.xml", 4294967295u},
      {"ppt/slides/slide4294967296.xml", 0},
  };
  for (const auto& [name, number] : cases) EXPECT_EQ(extract_slide_num(name), number) << name;
}

TEST(PptxReader, InMemoryPackagesReadTheSame) {
  // Opened in binary mode so the archive's bytes reach the parser without newline translation.
  std::ifstream in(kFixtures / "deck.pptx", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  auto result = parse_pptx_bytes(bytes.str());
  ASSERT_TRUE(std::holds_alternative<PptxContent>(result));
  EXPECT_EQ(titles(std::get<PptxContent>(result)), (std::vector<std::string>{"Quarterly Review", "Plan", "Stock"}));
}

TEST(Utf8WithReplacement, EachMaximalIllFormedPartBecomesOneReplacement) {
  const std::string r = "\xEF\xBF\xBD";
  // Literals such as "a\xFF" "b" are split because a hex escape takes in every hex digit that
  // follows, and b and A are hex digits. In "\xC0\xAF" the lead byte is never valid and the second
  // byte is then a stray continuation, which makes two replacements.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xE2\x82", r},                        // a truncated three-byte sequence is one part
      {"\xE2\x82" "A", r + "A"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xED\xA0\x80", r + r + r},           // a surrogate: the lead's range excludes A0
      {"\xC0\xAF", r + r},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(utf8_with_replacement(in), out);
}

}  // namespace
}  // namespace velmor
