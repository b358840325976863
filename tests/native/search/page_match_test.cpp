// One page file matched against a query, set beside the texts built whole: the title and body
// texts collapsed, lower-cased with the full mapping, counted and cut into a snippet. Every
// reading path (texts followed as the walk reads them, a query with spaces, the lower-cased
// texts, the strict reader's, the texts found again where an earlier reading placed them) has to
// give that answer.
#include <gtest/gtest.h>

#include <random>

#include "json/fast_page_reader.h"
#include "json/json_reader.h"
#include "vault/page_file.h"
#include "vault/page_match.h"
#include "vault/search_text.h"
#include "vault/unicode_text.h"

namespace velmor {
namespace {

// What a page should answer for one query, limited to the two values built_whole works out; a
// count of 0 goes with an empty snippet and means that no hit may come back.
struct Expected {
  std::uint64_t count = 0;
  std::string snippet;
};

// Works the answer out the long way, through the strict reader and whole texts. The needle must
// already be lower-cased, since it is looked for in lowered text, and bytes the strict reader
// refuses make this throw JsonReadError.
Expected built_whole(std::string_view bytes, const std::string& needle) {
  const PageFile page = read_page_file(bytes);
  const std::string title = collapse_whitespace(page.title), body = page_body_text(page.content);
  // The maps are kept, not just the lowered strings, because a match is found at a lowered offset
  // while the snippet is cut from the source, and the two can differ: U+212A takes three bytes,
  // its lower-case "k" one.
  const LowercaseMap title_lower(title), body_lower(body);
  const QueryMatches in_title = count_query_matches(title_lower.lowered(), needle);
  const QueryMatches in_body = count_query_matches(body_lower.lowered(), needle);
  Expected out{in_title.count + in_body.count, {}};
  // Counts from title and body add up, but the snippet comes from the body whenever the body
  // matches. For "the" on the title "The title's THE" with no match in the body, the count is 2
  // and the snippet is cut from the title. The first position is read only where the count is not
  // zero.
  if (in_body.count) out.snippet = make_snippet_at(body, body_lower, *in_body.first, needle.size());
  else if (in_title.count) out.snippet = make_snippet_at(title, title_lower, *in_title.first, needle.size());
  return out;
}

// Makes each inner string a text node of its own, so that a match can run across nodes. The title
// goes in twice, as the record's field and as the text of the leading title node. Nothing but the
// arguments varies, so equal arguments give equal bytes.
std::string page_bytes(const std::string& title, const std::vector<std::vector<std::string>>& paragraphs) {
  Json nodes = Json::array({Json{{"type", "title"}, {"content", Json::array({Json{{"type", "text"}, {"text", title}}})}}});
  for (const auto& texts : paragraphs) {
    Json content = Json::array();
    for (const std::string& t : texts) content.push_back(Json{{"type", "text"}, {"text", t}});
    nodes.push_back(Json{{"type", "paragraph"}, {"content", content}});
  }
  PageFile page;
  page.id = "page";
  page.title = title;
  page.created_at = page.updated_at = "2024-01-01T00:00:00+00:00";
  page.content = Json{{"type", "doc"}, {"content", nodes}};
  return page_file_pretty_text(page);
}

// Matched three times, since the same bytes are read differently the first time, the second
// and from then on.
void expect_as_built_whole(const std::string& bytes, const std::string& query, const std::string& label) {
  const std::string needle = unicode_lowercase(query);
  // Throws for bytes the strict reader refuses, so a caller has to sort those out beforehand.
  const Expected expected = built_whole(bytes, needle);
  const PageFile page = read_page_file(bytes);
  for (int reading = 1; reading <= 3; ++reading) {
    const std::string where = label + " / " + query + " / reading " + std::to_string(reading);
    const PageMatch got = match_page_file(bytes, PageQuery(needle));
    // Finding nothing is not an error: the error stays empty whether or not there is a hit.
    EXPECT_TRUE(got.error.empty()) << where << ": " << got.error;
    // A mismatch here leaves this helper before the hit is touched, while the caller's loops go on
    // to the next query.
    ASSERT_EQ(got.hit.has_value(), expected.count > 0) << where;
    if (!got.hit) continue;
    EXPECT_EQ(got.hit->match_count, expected.count) << where;
    EXPECT_EQ(got.hit->snippet, expected.snippet) << where;
    EXPECT_EQ(got.hit->id, page.id) << where;
    EXPECT_EQ(got.hit->title, page.title) << where;
    EXPECT_EQ(got.hit->folder_id, page.folder_id) << where;
    EXPECT_EQ(got.hit->created_at, page.created_at) << where;
    EXPECT_EQ(got.hit->updated_at, page.updated_at) << where;
  }
}

// The word "query" stands here once, well inside the text, and "it stops at" once, just before the
// end, so these two queries put the snippet's cuts in different places.
const std::string kLong =
    "words enough to run past every limit of the snippet window on either side of a match, so that "
    "both cuts fall inside this text and not at its ends; the query stands about here, then the text "
    "goes on for well over a hundred and twenty bytes before it stops at last.";

// Runs every query on every page, so many pairs have no match and check that no hit is reported;
// "zymurgy" matches nowhere. The queries with spaces look for matches over the borders of texts
// and paragraphs and over collapsed white space.
TEST(PageMatch, CountsAndCutsAsTheTextsBuiltWhole) {
  struct Page {
    std::string label, title;
    std::vector<std::vector<std::string>> paragraphs;
  } pages[] = {
      {"one text", "Title here", {{"The fox and THE hound"}}},
      {"matches across texts", "", {{"Hel", "lo"}, {"wor", "  ", "", "ld  "}}},
      {"white space that collapses", "", {{"  alpha\t\tbeta \n", "\u00a0gamma\u3000 delta", " \u2003 "}}},
      {"first match late, lead from earlier texts", "t", {{"a", "b", "c d e f g h i j k l m n o p"}, {"the end"}}},
      {"first match at a text's start", "", {{"short"}, {"the rest"}, {kLong}}},
      {"long texts ending in white space",
       "",
       {{kLong + std::string(200, ' '), std::string(100, '\t') + "x", kLong + "\n\n"}, {std::string(70, ' ') + "the"}}},
      {"a long text whose end is mostly white space", "", {{std::string(100, 'z') + std::string(60, ' ') + "ab"}, {"the end"}}},
      {"texts of white space only", "", {{" ", "\t", "\u00a0"}, {"the"}, {"  ", ""}}},
      {"match only in the title", "The title's THE", {{"nothing", "here"}}},
      {"typographic marks and other scripts", "", {{"don\u2019t \u201cquote\u201d \u2014 the caf\u00e9 \u039f\u0394\u039f\u03a3 the"}}},
      {"characters lowering to ASCII", "", {{"\u0130nk and the \u212Aelvin", "ink"}}},
      {"empty", "", {}},
  };
  const std::vector<std::string> queries = {"the", "THE", "e", "t", "lo wor", "hel lo", "ld the", "alpha beta gamma",
                                            "delta the", "x the", "the end", "t a", "query", "it stops at",
                                            "\u03bf\u03b4\u03bf\u03c2", "caf\u00e9", "i\u0307nk", "kelvin", "ink", "zymurgy"};
  for (const Page& page : pages) {
    const std::string bytes = page_bytes(page.title, page.paragraphs);
    // Only the first query meets a page's bytes unread; by the second they have been matched three
    // times already.
    for (const std::string& query : queries) expect_as_built_whole(bytes, query, page.label);
  }
}

TEST(PageMatch, RandomPagesAgreeWithTheTextsBuiltWhole) {
  // Seven of the nineteen pieces are white space, and "t" and "he" can join into "the", so runs to
  // collapse and matches over piece borders turn up often.
  const std::vector<std::string> pieces = {"the", "The", "t", "he", "e", " ", " ", "  ", "\t", "\n", "\u00a0", "\u3000",
                                           "x", "\u2019", "\u03a3", "\u00e9", "ab", std::string(20, 'a'), ""};
  // Queries are only lower-cased on the way in, so the no-break space in the last one reaches both
  // sides of the comparison as it stands.
  const std::vector<std::string> queries = {"the", "he t", "e", "t he", "e e", "a a", "x", "ex", "the the", "a\u00a0x"};
  std::mt19937 rng(11);
  // Captures the generator by reference, so that each pick moves the one seeded sequence on; a
  // copy would repeat its draws.
  auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
  };
  for (int round = 0; round < 400; ++round) {
    std::vector<std::vector<std::string>> paragraphs;
    for (int p = std::uniform_int_distribution<int>(0, 4)(rng); p > 0; --p) {
      std::vector<std::string> texts;
      for (int t = std::uniform_int_distribution<int>(1, 4)(rng); t > 0; --t) {
        std::string text;
        // Zero pieces leave an empty text node, and zero paragraphs above leave a page with its
        // title node alone.
        for (int n = std::uniform_int_distribution<int>(0, 40)(rng); n > 0; --n) text += pick(pieces);
        texts.push_back(text);
      }
      paragraphs.push_back(texts);
    }
    std::string title;
    for (int n = std::uniform_int_distribution<int>(0, 6)(rng); n > 0; --n) title += pick(pieces);
    const std::string bytes = page_bytes(title, paragraphs);
    for (const std::string& query : queries) expect_as_built_whole(bytes, query, "round " + std::to_string(round));
  }
}

// Files as other writers may leave them, where the texts' places in the bytes are easy to take
// wrongly: each is searched as the strict reader reads it.
TEST(PageMatch, UnusualRecordShapesAnswerAsTheStrictReaderReadsThem) {
  // Ends in a comma, so every shape has to go on with another key.
  const std::string fields = R"("schemaVersion":1,"createdAt":"2024-01-01","updatedAt":"2024-02-02",)";
  struct Shape {
    std::string label, bytes;
  } shapes[] = {
      {"record keys repeated (refused)",
       "{" + fields + R"("id":"old","id":"new","title":"Old the","title":"New the","folderId":"f1","folderId":"f2",)" +
           R"("content":{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"gone the"}]}]},)" +
           R"("content":{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"kept the"}]}]}})"},
      {"a text key repeated in a node",
       "{" + fields + R"("id":"p","title":"T",)" +
           R"("content":{"type":"doc","content":[{"type":"text","text":"first the","text":"second the"}]}})"},
      {"escapes in texts, title and id",
       "{" + fields + R"("id":"p"q","title":"A "the" title","folderId":null,)" +
           R"("content":{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"say "the"
then the"}]}]}})"},
      {"an escape only outside the texts",
       "{" + fields + R"("id":"p","title":"T","note":"a\b",)" +
           R"("content":{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"the plain"}]}]}})"},
      {"keys spelt with escapes",
       "{" + fields + R"("id":"p","title":"Escaped the","title":"T",)" +
           R"("content":{"type":"doc","content":[{"type":"text","text":"hidden the","text":"the shown"}]}})"},
      {"the title node first, and one later",
       "{" + fields + R"("id":"p","title":"T",)" +
           R"("content":{"type":"doc","content":[{"type":"title","content":[{"type":"text","text":"skipped the"}]},)" +
           R"({"type":"title","content":[{"type":"text","text":"kept the"}]}]}})"},
      {"text after content in a node",
       "{" + fields + R"("id":"p","title":"T",)" +
           R"("content":{"type":"doc","content":[{"content":[{"type":"text","text":"child the"}],"type":"x","text":"own the"}]}})"},
      {"white space between every mark, a null folder",
       "{ " + fields + "\n" + R"( "id" : "p" , "title" :	"T the" , "folderId" : null ,)" +
           R"( "content" : { "type" : "doc" , "content" : [ { "type" : "text" , "text" : " the " } ] } } )"},
      {"no body, texts in other shapes",
       "{" + fields + R"("id":"p","title":"The only",)" +
           R"("content":{"type":"doc","content":{"type":"text","text":"not a list the"}}})"},
      {"a content that is not a doc", "{" + fields + R"("id":"p","title":"T the","content":{"type":"text","text":"the"}})"},
      {"a text that is not a string",
       "{" + fields + R"("id":"p","title":"T",)" +
           R"("content":{"type":"doc","content":[{"type":"text","text":7},{"type":"text","text":"the"}]}})"},
  };
  for (const Shape& shape : shapes) {
    bool refused = false;
    // The strict reader itself, not the label, decides which shapes count as refused; an exception
    // of another type would fail the test.
    try {
      read_page_file(shape.bytes);
    } catch (const JsonReadError&) {
      refused = true;
    }
    for (const std::string query : {"the", "the shown", "kept the", "\"the\"", "t", "absent"}) {
      if (!refused) {
        expect_as_built_whole(shape.bytes, query, shape.label);
        continue;
      }
      // A refused file has to report its error on each reading, not just the first. The queries
      // are lower-case already, so they serve as needles unchanged.
      for (int reading = 1; reading <= 3; ++reading)
        EXPECT_FALSE(match_page_file(shape.bytes, PageQuery(query)).error.empty()) << shape.label << " / " << query;
    }
  }
}

TEST(PageMatch, PageTheFastReaderHandsOverIsReadByTheStrictReader) {
  // Nesting the fast reader leaves to the strict one, in a key the page does not use.
  std::string bytes = page_bytes("The title", {{"the body, then the rest"}});
  std::string deep;
  // Builds one array fewer than the limit, and the record's own braces add the last level: with a
  // limit of 4, "[[[]]]" inside the object is 4 deep.
  for (std::size_t depth = 1; depth < kJsonMaxDepth; ++depth) deep = "[" + deep + "]";
  // The last brace closes the record, so the key becomes its final member, and the leading comma
  // parts it from the one before.
  bytes.insert(bytes.rfind('}'), ", \"deep\": " + deep);
  // Without this check the test could pass on the fast reader alone; the next one makes sure that
  // built_whole can read the page.
  ASSERT_FALSE(fast_read_page_file(bytes).has_value());
  ASSERT_NO_THROW(read_page_file(bytes));
  for (const std::string query : {"the", "body then", "title", "absent"}) expect_as_built_whole(bytes, query, "deep");

  // Well-formed JSON without the needed fields comes back as an error in the result, not as an
  // exception.
  const PageMatch broken = match_page_file(R"({"schemaVersion":1,"id":"x"})", PageQuery("the"));
  EXPECT_FALSE(broken.hit.has_value());
  EXPECT_NE(broken.error.find("missing field"), std::string::npos) << broken.error;
}

}  // namespace
}  // namespace velmor
