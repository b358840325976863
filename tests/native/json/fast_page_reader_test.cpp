// The fast page reader against the strict one on valid, damaged and adversarial files: whenever
// the fast reader answers, the strict reader accepts the file with the same values; whenever the
// strict reader refuses a file, the fast reader answers nothing (so the strict message is shown).
#include <gtest/gtest.h>

#include <tuple>

#include "json/fast_page_reader.h"
#include "json/json_reader.h"
#include "vault/page_file.h"
#include "vault/page_store.h"
#include "vault/page_summary.h"
#include "vault/search_text.h"
#include "vault/unicode_text.h"

namespace velmor {
namespace {

// The variants find their place by searching for exact pieces of this text, so its spacing and
// spelling are part of the tests. The double space in "first  line" exercises whitespace
// collapsing, the second text node repeats the key `text`, and the last node puts `content` before
// `type`.
const std::string kValid = R"({
  "schemaVersion": 1,
  "id": "0a000000-0000-4000-8000-00000000000a",
  "title": "Hello",
  "folderId": null,
  "createdAt": "2024-05-01T10:00:00+00:00",
  "updatedAt": "2024-05-02T10:00:00+00:00",
  "layout": {"width": "wide"},
  "content": {"type": "doc", "content": [
    {"type": "title", "content": [{"type": "text", "text": "Hello"}]},
    {"type": "paragraph", "content": [{"type": "text", "text": "first  line"}, {"type": "text", "text": "x", "text": "last wins"}]},
    {"content": [{"text": "nested"}], "type": "bulletList", "n": 1.0, "m": -5}
  ]}
})";

// Only the first match is changed, so replacing "Hello" would touch the title field and not the
// title node. A missing piece fails the test but still returns the text, since gtest's fatal
// checks cannot be used in a function that returns a value.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Three levels give "[[[]]]".
std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Every input: the valid page, and variants that break or bend one rule each.
std::vector<std::pair<std::string, std::string>> corpus() {
  // `AnswersForTheOrdinaryCases` picks its inputs by these names, so a case renamed here must be
  // renamed there as well.
  std::vector<std::pair<std::string, std::string>> c = {
      {"valid", kValid},
      {"no layout", replaced(kValid, R"("layout": {"width": "wide"},)", "")},
      {"null layout", replaced(kValid, R"({"width": "wide"})", "null")},
      {"layout with null width and extra keys", replaced(kValid, R"({"width": "wide"})", R"({"width": null, "x": [1]})")},
      {"layout width twice", replaced(kValid, R"({"width": "wide"})", R"({"width": "a", "width": "b"})")},
      {"layout not an object", replaced(kValid, R"({"width": "wide"})", "[]")},
      {"layout width a number", replaced(kValid, R"({"width": "wide"})", R"({"width": 3})")},
      {"folder id", replaced(kValid, R"("folderId": null)", R"("folderId": "f1000000-0000-4000-8000-0000000000f1")")},
      {"folder id absent", replaced(kValid, R"("folderId": null,)", "")},
      {"folder id a number", replaced(kValid, R"("folderId": null)", R"("folderId": 7)")},
      {"id twice", replaced(kValid, R"("title": "Hello",)", R"("title": "Hello", "id": "other",)")},
      {"content twice", replaced(kValid, R"("title": "Hello",)", R"("title": "Hello", "content": null,)")},
      {"unlisted key twice", replaced(kValid, R"("title": "Hello",)", R"("title": "Hello", "x": 1, "x": 2,)")},
      {"title missing", replaced(kValid, R"("title": "Hello",)", "")},
      {"content missing", replaced(kValid, R"(,
  "content")", R"(,
  "other")")},
      {"content null", replaced(kValid, R"("content": {"type": "doc")", R"("content": null, "c": {"type": "doc")")},
      {"title a number", replaced(kValid, R"("title": "Hello")", R"("title": 5)")},
      {"schema version float", replaced(kValid, R"("schemaVersion": 1)", R"("schemaVersion": 1.0)")},
      {"schema version negative", replaced(kValid, R"("schemaVersion": 1)", R"("schemaVersion": -1)")},
      {"schema version too big", replaced(kValid, R"("schemaVersion": 1)", R"("schemaVersion": 4294967296)")},
      {"schema version at the limit", replaced(kValid, R"("schemaVersion": 1)", R"("schemaVersion": 4294967295)")},
      {"schema version huge", replaced(kValid, R"("schemaVersion": 1)", R"("schemaVersion": 99999999999999999999999)")},
      {"trailing text", kValid + " x"},
      {"trailing white space", kValid + " \n\t\r"},
      {"two values", kValid + kValid},
      {"byte-order mark", "\xEF\xBB\xBF" + kValid},
      {"invalid UTF-8 in a string", replaced(kValid, "first", "fi\xC3rst")},
      {"invalid UTF-8 outside strings", replaced(kValid, "\"n\"", "\xFF\"n\"")},
      {"lone high surrogate escape", replaced(kValid, "first", "fi\\ud800rst")},
      {"lone low surrogate escape", replaced(kValid, "first", "fi\\udc00rst")},
      {"surrogate pair escape", replaced(kValid, "first", "fi\\ud83d\\ude00rst")},
      {"NUL escape", replaced(kValid, "first", "fi\\u0000rst")},
      {"raw control character", replaced(kValid, "first", "fi\x01rst")},
      {"bad escape", replaced(kValid, "first", "fi\\qrst")},
      {"number overflow", replaced(kValid, "1.0", "1e400")},
      {"number underflow", replaced(kValid, "1.0", "1e-400")},
      {"integer beyond 64 bits", replaced(kValid, "1.0", "123456789012345678901234567890")},
      {"leading zero", replaced(kValid, "1.0", "01")},
      {"minus zero", replaced(kValid, "1.0", "-0")},
      {"unquoted key", replaced(kValid, "\"n\"", "n")},
      {"trailing comma", replaced(kValid, "\"n\": 1.0,", "\"n\": 1.0,,")},
      {"single quotes", replaced(kValid, "\"n\"", "'n'")},
      {"empty", ""},
      {"white space only", "  \n"},
      {"top-level array", "[" + kValid + "]"},
      {"truncated", kValid.substr(0, kValid.size() / 2)},
      // Keys in written order up to a repeated one, whose first value differs from the kept one.
      {"repeated key after its first value",
       kValid.substr(0, kValid.find("\"content\": {")) +
           R"("content": {"content": [{"content": [{"text": "Hello", "type": "texts", "type": "text"}], "type": "paragraph"}], "type": "doc"}})"},
  };
  // The key `m` already lies four levels deep: the page object, the `content` object, its array
  // and the node object. Subtracting 4 makes `depth` the total, so 120 adds 116 arrays.
  for (std::size_t depth : {120u, 125u, 126u, 127u, 128u, 129u, 1100u})
    c.emplace_back("content nested " + std::to_string(depth),
                   replaced(kValid, R"("m": -5)", R"("m": )" + nested(depth - 4)));
  return c;
}

// `T` is named by the caller and `Strict` is deduced. Only a `JsonReadError` counts as a refusal;
// another exception escapes and fails the test. `error` is written on refusal alone and otherwise
// keeps its old text.
template <class T, class Strict>
std::optional<T> strict_or_none(Strict&& read, std::string* error) {
  try {
    return read();
  } catch (const JsonReadError& e) {
    *error = e.what();
    return std::nullopt;
  }
}

TEST(FastPageReader, AgreesWithTheStrictReaderOnEveryInput) {
  for (const auto& input : corpus()) {
    // Named, not bound: clang 14 cannot capture a structured binding in a lambda.
    const std::string& what = input.first;
    const std::string& bytes = input.second;
    SCOPED_TRACE(what);
    std::string error;
    auto strict_page = strict_or_none<PageFile>([&] { return read_page_file(bytes); }, &error);
    std::string body;
    auto fast_page = fast_read_page_file(bytes, &body);
    // The comparison runs one way. No answer from the fast reader is accepted even where the
    // strict one succeeds, since the caller can then fall back; an answer for a file the strict
    // reader refuses is fatal.
    if (fast_page) {
      ASSERT_TRUE(strict_page) << "fast reader accepted what the strict one refuses: " << error;
      EXPECT_EQ(fast_page->id, strict_page->id);
      EXPECT_EQ(fast_page->title, strict_page->title);
      EXPECT_EQ(fast_page->folder_id, strict_page->folder_id);
      EXPECT_EQ(fast_page->created_at, strict_page->created_at);
      EXPECT_EQ(fast_page->updated_at, strict_page->updated_at);
      // The fast reader hands out the texts with their white space as written, so it is collapsed
      // here before being compared with the strict body text.
      EXPECT_EQ(collapse_whitespace(body), page_body_text(strict_page->content));
    }

    // The summary readers are compared with each other on the same bytes, whatever the page
    // readers answered.
    auto strict_summary = strict_or_none<PageSummary>([&] { return read_page_summary(bytes); }, &error);
    auto fast_summary = fast_read_page_summary(bytes);
    if (fast_summary) {
      ASSERT_TRUE(strict_summary) << "fast summary accepted what the strict one refuses: " << error;
      EXPECT_EQ(fast_summary->title, strict_summary->title);
      EXPECT_EQ(fast_summary->folder_id, strict_summary->folder_id);
    }
  }
}

TEST(FastPageReader, AnswersForTheOrdinaryCases) {
  // The fast path must actually carry the common files, or it buys nothing.
  for (const char* what : {"valid", "no layout", "null layout", "folder id", "folder id absent", "trailing white space",
                           "content nested 120"}) {
    SCOPED_TRACE(what);
    for (const auto& [name, bytes] : corpus()) {
      if (name == what) {
        EXPECT_TRUE(fast_read_page_file(bytes).has_value());
      }
    }
  }
  std::string body;
  ASSERT_TRUE(fast_read_page_file(kValid, &body));
  // The title node's "Hello" is not part of the body, the repeated `text` key gives its last value
  // and not "x", and the double space shrinks to one.
  EXPECT_EQ(collapse_whitespace(body), "first line last wins nested");
}

TEST(FastPageReader, PlacesTheTextsOfOrdinaryPagesInTheirBytes) {
  // A later search takes the texts where this says they lie, so it must be given for the common
  // files; where a text holds an escape its bytes are not its text, and nothing may be given.
  struct Case {
    std::string what, bytes;
    bool placed;
    std::vector<std::string> texts;
  } cases[] = {
      {"valid", kValid, true, {"first  line", "last wins", "nested"}},
      {"an escape outside the texts", replaced(kValid, "\"n\": 1.0", "\"n\": \"a\\\\b\""), true,
       {"first  line", "last wins", "nested"}},
      {"an escaped quote in a text", replaced(kValid, "nested", "say \\\"so\\\""), false, {}},
      {"an escape in the title", replaced(kValid, "\"title\": \"Hello\"", "\"title\": \"He\\u006clo\""), false, {}},
      {"a folder", replaced(kValid, "\"folderId\": null", "\"folderId\": \"f\""), true,
       {"first  line", "last wins", "nested"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The call needs a sink for the body texts, but this test looks only at the layout, so the
    // sink drops them.
    struct Ignored : BodyTextSink {
      void text(std::string_view) override {}
    } ignored;
    std::optional<PageTextLayout> layout;
    const auto fields = fast_read_page_file(c.bytes, ignored, layout);
    // The fields must be answered in every case, even where the layout is withheld: an escape in a
    // text or in the title costs only the placing.
    ASSERT_TRUE(fields.has_value());
    ASSERT_EQ(layout.has_value(), c.placed);
    if (!layout) continue;
    std::vector<std::string> texts;
    // The ranges are applied to the same bytes that were read. The result is the raw text, so
    // "first  line" keeps both spaces here.
    for (const ByteRange& text : layout->texts) texts.emplace_back(text.in(c.bytes));
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(layout->title.in(c.bytes), fields->title);
    EXPECT_EQ(layout->folder_id.has_value(), fields->folder_id.has_value());
  }
}

TEST(FastPageReader, ReadsBytesWhereTheyLieAsFromACopy) {
  // A reused read buffer holds the rest of a longer file after a shorter one: whatever follows
  // the bytes is never read as theirs. Each input is followed by the rest of the valid page
  // and then by filler that would change the answer if it were taken in.
  std::vector<std::tuple<std::string, std::string, std::string>> inputs;
  for (const auto& [what, bytes] : corpus()) inputs.emplace_back(what, bytes, "");
  // The cuts leave only the opening brace, end right after the digit of the schema version, stop
  // inside the title after "He", and drop just the closing brace. In the last case the very next
  // byte in the buffer is the missing brace, so reading one byte too far would turn a refused file
  // into a valid one.
  for (const std::size_t cut : {std::size_t{1}, kValid.find("1,") + 1, kValid.find("Hello") + 2, kValid.size() - 1})
    inputs.emplace_back("valid cut at " + std::to_string(cut), kValid.substr(0, cut), kValid.substr(cut));
  for (const auto& [what, bytes, rest] : inputs) {
    // Nines would lengthen a number that ends the bytes, and the quote and brackets would close an
    // open string and its containers. Spaces are the neutral case. Each filler holds at least
    // `kJsonParsePadding` bytes, so that much readable room follows even when `rest` is empty.
    for (const std::string& filler : {std::string(kJsonParsePadding, ' '), std::string(kJsonParsePadding, '9'),
                                     "\"}]}" + std::string(kJsonParsePadding, '}')}) {
      SCOPED_TRACE(what + " followed by " + filler.substr(0, 4));
      const std::string buffer = bytes + rest + filler;
      // The view covers only the input, and the second argument counts the readable bytes after
      // it. Both refer to `buffer`, which must stay alive and unchanged while `in_place` is used.
      const JsonBytes in_place(std::string_view(buffer).substr(0, bytes.size()), buffer.size() - bytes.size());
      std::string copied_body, in_place_body;
      auto copied = fast_read_page_file(bytes, &copied_body);
      auto read_in_place = fast_read_page_file(in_place, &in_place_body);
      // Unlike the comparison with the strict reader, this one runs both ways: the same bytes must
      // be answered or refused alike in either place.
      ASSERT_EQ(read_in_place.has_value(), copied.has_value());
      if (copied) {
        EXPECT_EQ(read_in_place->id, copied->id);
        EXPECT_EQ(read_in_place->title, copied->title);
        EXPECT_EQ(read_in_place->updated_at, copied->updated_at);
        // Both bodies come from the same reader, so they are compared exactly, without collapsing
        // white space.
        EXPECT_EQ(in_place_body, copied_body);
      }
      auto copied_summary = fast_read_page_summary(bytes);
      auto summary_in_place = fast_read_page_summary(in_place);
      ASSERT_EQ(summary_in_place.has_value(), copied_summary.has_value());
      if (copied_summary) EXPECT_EQ(summary_in_place->title, copied_summary->title);
    }
  }
}

TEST(FastPageReader, UnchangedAgreesWithTheStrictComparison) {
  // Each stored file against the page as read, and against small changes of it.
  auto variants = [](const PageFile& page) {
    std::vector<std::pair<std::string, PageFile>> v = {{"same", page}};
    // `p` is set back to `page` before each change, so every variant differs from the stored page
    // in one respect.
    PageFile p = page;
    p.title += "!";
    v.emplace_back("title", p);
    p = page;
    p.folder_id = "f1000000-0000-4000-8000-0000000000f1";
    v.emplace_back("folder", p);
    p = page;
    p.layout = PageLayout{"narrow"};
    v.emplace_back("width", p);
    p = page;
    p.layout = PageLayout{std::nullopt};
    v.emplace_back("no width", p);
    // The edits below need an object, and the corpus also holds a page whose content is null.
    if (page.content.is_object()) {
      p = page;
      p.content["extra"] = 1;
      v.emplace_back("extra key", p);
      p = page;
      p.content.erase("type");
      v.emplace_back("key removed", p);
      p = page;
      p.content["type"] = "docs";
      v.emplace_back("string changed", p);
      // This reference points into `p.content`, so it is used only for the check and not after `p`
      // is assigned again. A size above 2 guarantees the node at index 2 that the number variants
      // change.
      Json& nodes = p.content["content"];
      if (nodes.is_array() && nodes.size() > 2) {
        p = page;
        p.content["content"][2]["n"] = 1;  // 1.0 stored
        v.emplace_back("float to integer", p);
        p = page;
        // The stored value is -5, so both the sign and the integer type differ.
        p.content["content"][2]["m"] = Json(std::uint64_t{5});
        v.emplace_back("integer changed", p);
      }
    }
    return v;
  };
  for (const auto& [what, bytes] : corpus()) {
    SCOPED_TRACE(what);
    PageFile stored;
    try {
      stored = read_page_file(bytes);
    } catch (const JsonReadError&) {
      // The optional itself must be empty. An answer saying "changed" would also fail, because a
      // file the strict reader refuses must get no verdict at all. The other arguments are mere
      // fillers.
      EXPECT_FALSE(fast_page_unchanged(bytes, "", Json(), std::nullopt, std::nullopt));
      continue;
    }
    for (const auto& [change, page] : variants(stored)) {
      SCOPED_TRACE(change);
      auto fast = fast_page_unchanged(bytes, page.title, page.content, effective_width(page), page.folder_id);
      if (!fast) continue;
      // The expected verdict comes from the strict comparison rather than from the variant's name,
      // so a change that makes no difference for a given file, such as removing a width it never
      // had, needs no special case.
      EXPECT_EQ(fast->unchanged, page_unchanged(stored, page));
      // The stored time is reported whether or not the page changed.
      EXPECT_EQ(fast->stored_updated_at, stored.updated_at);
    }
  }
  // A file as the program writes it (content keys in byte order) is decided by the fast path.
  PageFile stored = read_page_file(kValid);
  // Writing the page out again also removes the repeated `text` key, since the parsed content
  // holds one value for each key. Here an answer is required, while the loop above lets the fast
  // path stay silent.
  const std::string written = page_file_pretty_text(stored);
  auto fast = fast_page_unchanged(written, stored.title, stored.content, effective_width(stored), stored.folder_id);
  ASSERT_TRUE(fast.has_value());
  EXPECT_TRUE(fast->unchanged);
}

}  // namespace
}  // namespace velmor
