// The streaming slide reader against the earlier whole-tree reader: random slides built from the
// elements the rules look at, nested in every way (shapes in shapes, tables in cells, runs in
// runs, `t` in `t`), must give the same content; a slide of many tiny elements is read without
// a tree; the kept-item bound refuses a table that would grow past it.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <map>
#include <random>

#include "formats/pptx_reader.h"
#include "formats/reference/pptx_tree_reference.h"

namespace velmor {
namespace {

std::string describe(const SlideContent& slide) {
  std::string out = "title=" + slide.title.value_or("<none>") + "\n";
  for (const SlideBlock& block : slide.blocks) {
    if (auto* p = std::get_if<SlideParagraph>(&block)) {
      out += fmt::format("p[{}] {}\n", p->level ? std::to_string(*p->level) : "-", p->text);
    } else {
      out += "table\n";
      for (const auto& row : std::get<SlideTable>(block).rows) {
        out += " row";
        for (const auto& cell : row) out += " |" + cell;
        out += "\n";
      }
    }
  }
  return out;
}

std::string describe(const std::variant<SlideContent, std::string>& result) {
  if (auto* message = std::get_if<std::string>(&result)) return "error: " + *message;
  return describe(std::get<SlideContent>(result));
}

class RandomSlide {
 public:
  explicit RandomSlide(std::uint32_t seed) : rng_(seed) {}

  std::string make() {
    std::string body;
    element(body, 0);
    return "<?xml version=\"1.0\"?><p:sld xmlns:a=\"urn:a\" xmlns:p=\"urn:p\">" + body + "</p:sld>";
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  void text(std::string& out) {
    static const char* pieces[] = {"a", " b", "c ", "  ", "\xC3\xA9", "x&amp;y", "<![CDATA[ cd ]]>", "\t", "1"};
    const int n = pick(3);
    for (int i = 0; i < n; ++i) out += pieces[pick(9)];
  }

  // Mostly the children a real slide has there, now and then any element: every nesting the
  // rules must get right appears, and most slides still hold content.
  void element(std::string& out, int depth, const std::string& parent = "p:sld") {
    static const std::vector<std::string> names = {"p:sp", "a:tbl", "a:tr", "a:tc", "p:txBody", "a:p", "a:pPr",
                                                   "a:r", "a:fld", "a:t", "p:ph", "a:buChar", "a:buNone",
                                                   "a:buAutoNum", "a:buFont", "p:nvSpPr", "a:br"};
    static const std::map<std::string, std::vector<std::string>> usual = {
        {"p:sld", {"p:sp", "p:sp", "a:tbl"}}, {"p:sp", {"p:nvSpPr", "p:txBody"}}, {"p:nvSpPr", {"p:ph"}},
        {"p:txBody", {"a:p"}}, {"a:p", {"a:pPr", "a:r", "a:r", "a:fld", "a:br"}},
        {"a:pPr", {"a:buChar", "a:buNone", "a:buAutoNum", "a:buFont"}}, {"a:r", {"a:t"}}, {"a:fld", {"a:t"}},
        {"a:tbl", {"a:tr"}}, {"a:tr", {"a:tc"}}, {"a:tc", {"p:txBody", "a:p"}}, {"a:t", {}}};
    const bool text_only = parent == "a:t";
    const int children = depth > 9 ? 0 : text_only ? (pick(6) == 0) : pick(depth < 2 ? 5 : 4);
    for (int i = 0; i < children; ++i) {
      if (pick(4) == 0 || text_only) text(out);
      auto it = usual.find(parent);
      const bool odd = it == usual.end() || it->second.empty() || pick(5) == 0;
      const std::string name = odd ? names[pick(static_cast<int>(names.size()))] : it->second[pick(static_cast<int>(it->second.size()))];
      std::string attrs;
      if (name == "p:ph") {
        static const char* types[] = {"", " type=\"title\"", " type=\"ctrTitle\"", " type=\"body\""};
        attrs = types[pick(4)];
      } else if (name == "a:pPr" && pick(2)) {
        static const char* levels[] = {" lvl=\"0\"", " lvl=\"2\"", " lvl=\"x\"", " lvl=\"+1\""};
        attrs = levels[pick(4)];
      }
      out += "<" + name + attrs + ">";
      element(out, depth + 1, name);
      if (name == "a:t" || pick(3) == 0) text(out);
      out += "</" + name + ">";
    }
  }

  std::mt19937 rng_;
};

TEST(PptxStream, RandomSlidesReadAsTheTreeReaderReadThem) {
  int with_content = 0;
  for (std::uint32_t seed = 1; seed <= 4000; ++seed) {
    const std::string xml = RandomSlide(seed).make();
    const auto tree = tree_reference::read_slide_part(xml);
    const auto streamed = read_slide_part_bytes(xml);
    ASSERT_EQ(describe(streamed), describe(tree)) << "seed " << seed << "\n" << xml;
    if (auto* slide = std::get_if<SlideContent>(&tree); slide && (slide->title || !slide->blocks.empty())) ++with_content;
  }
  EXPECT_GT(with_content, 1000);  // the slides exercise the rules, not only empty shapes
}

TEST(PptxStream, HandPickedNestingsReadAsTheTreeReaderReadThem) {
  const std::vector<std::string> slides = {
      // A shape whose first body lies inside a shape inside it: both read it.
      "<sld><sp><grp><sp><ph type='title'/><txBody><p><r><t>In</t></r></p></txBody></sp></grp></sp></sld>",
      // A table inside a cell: the outer cell's lines include the inner table's.
      "<sld><tbl><tr><tc><p><r><t>A</t></r></p><tbl><tr><tc><p><t>B</t></p></tc></tr></tbl><p><t> C </t></p></tc>"
      "<tc/></tr><tr><tc/></tr></tbl></sld>",
      // `t` in `t` and `p` in `p`: the outer one's text first.
      "<sld><sp><txBody><p><r><t>x<t>y</t>z</t></r></p></txBody></sp>"
      "<tbl><tr><tc><p><t>1<p><t>2</t></p>3</t></p></tc></tr></tbl></sld>",
      // Levels: the later pPr wins, buNone inside a nested shape's pPr counts for the outer.
      "<sld><sp><txBody><p><pPr lvl='3'/><pPr><buChar/></pPr><r><t>L</t></r></p></txBody></sp></sld>",
  };
  for (const std::string& xml : slides)
    EXPECT_EQ(describe(read_slide_part_bytes(xml)), describe(tree_reference::read_slide_part(xml))) << xml;
}

TEST(PptxStream, FailuresKeepTheirMessages) {
  EXPECT_EQ(describe(read_slide_part_bytes("<!DOCTYPE x [<!ENTITY a 'b'>]><sld>&a;</sld>")),
            "error: Failed to parse slide.xml: document type declarations are not allowed");
  PptxLimits shallow;
  shallow.max_xml_depth = 3;
  EXPECT_EQ(describe(read_slide_part_bytes("<a><b><c><d/></c></b></a>", shallow)),
            "error: Failed to parse slide.xml: elements are nested deeper than 3 levels");
  EXPECT_TRUE(describe(read_slide_part_bytes("<a><b></a>")).starts_with("error: Failed to parse slide.xml: "));
}

TEST(PptxStream, IllFormedBytesAreReplacedAcrossPieces) {
  // A two-byte sequence cut by the 64 KiB piece boundary, and a stray byte: the same text as
  // the whole-part repair gives.
  std::string filler(65536 - 30, ' ');
  std::string xml = "<sld><sp><txBody><p><r><t>" + filler + "\xC3\xA9 \xFF!</t></r></p></txBody></sp></sld>";
  EXPECT_EQ(describe(read_slide_part_bytes(xml)), describe(tree_reference::read_slide_part(xml)));
  EXPECT_NE(describe(read_slide_part_bytes(xml)).find("\xC3\xA9 \xEF\xBF\xBD!"), std::string::npos);
}

TEST(PptxStream, ManyTinyElementsKeepNothing) {
  std::string xml = "<sld><sp><txBody>";
  for (int i = 0; i < 200000; ++i) xml += "<p/><r/><t/>";
  xml += "</txBody></sp><tbl>";
  for (int i = 0; i < 100000; ++i) xml += "<tr><tc/></tr>";
  xml += "</tbl></sld>";
  auto result = read_slide_part_bytes(xml);
  ASSERT_TRUE(std::holds_alternative<SlideContent>(result)) << describe(result);
  EXPECT_TRUE(std::get<SlideContent>(result).blocks.empty());
}

TEST(PptxStream, TablesThatWouldKeepTooManyCellsAreRefused) {
  PptxLimits limits;
  limits.max_kept_items = 1000;
  std::string xml = "<sld><tbl><tr>";
  for (int i = 0; i < 100; ++i) xml += "<tc/>";
  xml += "</tr>";
  for (int i = 0; i < 20; ++i) xml += "<tr><tc><p><t>x</t></p></tc></tr>";  // 20 rows × 100 wide
  xml += "</tbl></sld>";
  EXPECT_EQ(describe(read_slide_part_bytes(xml, limits)),
            "error: Failed to read PPTX: it holds more than 1000 paragraphs and table cells");
  limits.max_kept_items = 2000;
  EXPECT_TRUE(std::holds_alternative<SlideContent>(read_slide_part_bytes(xml, limits)));
}

}  // namespace
}  // namespace velmor
